#pragma once
// What the person network needs to know of the driver before it builds its
// programs, found out by drawing.
#include "kit/ffglex/FFGLScreenQuad.h"

namespace person {

// Whether this driver truncates (rather than rounds) a float it stores into
// a half-float target: draws a value between two half floats and reads it
// back. Leaves no GL object behind.
bool TruncatesHalfFloatStores(const ffglex::FFGLScreenQuad& quad);

}  // namespace person
