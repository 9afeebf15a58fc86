/*
 * Gives the base effect its fragment shader and adds nothing else.
 */
#include "effects/passthrough/PassThrough.h"

#include "shaders/Shaders.h"

PassThrough::PassThrough() : ffglqs::Effect(false) { SetFragmentShader(shaders::kPassThroughSource); }

PassThrough::~PassThrough() = default;
