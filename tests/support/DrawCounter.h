#pragma once
// Counts glDrawArrays and glDrawArraysInstanced calls by the framebuffer they
// draw into. The test executable links with --wrap=glDrawArrays and
// --wrap=glewInit, so every draw of the plugin code compiled into it passes
// through here.
#include <GL/glew.h>

namespace draw_counter {
void Reset();
// Draws into `framebuffer` since the last Reset.
int DrawsInto(GLuint framebuffer);
// All draws since the last Reset.
int Total();
}  // namespace draw_counter
