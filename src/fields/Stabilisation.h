#pragma once
// Temporal steadying: the input stabilisation pass (alpha at input
// resolution) and the field smoothing pass (all four field channels).
#include "gpu/PingPong.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

namespace fields {

// 1 - (0.9 x Edge_Smooth)^(60 x dt): the least a small change moves per frame,
// the same per second at any frame rate. Edge_Smooth is read within 0..1.
float StabilisationAmin(float edgeSmooth, float physicsStep);

// Host input and the newest stabilised element into the other; flips.
void RunStabilisation(ffglex::FFGLShader& program, PingPong& stabilised, GLuint hostInput,
                      const ffglex::FFGLScreenQuad& quad, float amin);

// The finished mask field and the newest smoothed element into the other; flips.
void RunFieldSmoothing(ffglex::FFGLShader& program, PingPong& smoothed, GLuint maskField,
                       const ffglex::FFGLScreenQuad& quad, float amin);

}  // namespace fields
