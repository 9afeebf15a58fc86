#pragma once
// Body velocity and inertial spring: the two physics stages and the
// low-pass of the displacement used for large outputs.
#include "framework/PingPong.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

namespace fields {

// Stage 0 into the older spring target, stage 1 into the older physics
// target, both from the newest of each; then the shared index flips.
void RunPhysics(ffglex::FFGLShader& program, PingPong& physics, ffglex::FFGLFBO (&spring)[2],
                GLuint smoothedField, const ffglex::FFGLScreenQuad& quad, float dt, float inertia);

// Nine-tap low-pass of the newest displacement into `target`.
void RunInertia(ffglex::FFGLShader& program, PingPong& physics, const ffglex::FFGLFBO& target,
                const ffglex::FFGLScreenQuad& quad, float aspectYX);

}  // namespace fields
