#pragma once
// Body velocity and inertial spring: the derivative pass and the physics step
// that writes the spring and physics targets in one draw, and the low-pass of
// the displacement used for large outputs.
#include "gpu/MultiTarget.h"
#include "gpu/PingPong.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

namespace fields {

// Texels the derivative target has beyond the field on every side: the flow
// window reaches 3 texels past a field texel.
constexpr GLuint kGradientBorder = 3;

// The physics state at field resolution and what its passes draw into.
struct PhysicsTargets {
  PingPong physics;             // rg body velocity, ba displacement; index and warm-up shared with spring
  ffglex::FFGLFBO spring[2];    // rg spring velocity, b soft mask, a luma of the frame that wrote it
  ffglex::FFGLFBO gradient;     // this frame's signal derivatives (RGBA32F), kGradientBorder wider each side
  MultiTarget step[2];          // spring[i] and physics.targets[i] as colour attachments 0 and 1

  // Creates everything at width x height, cleared to 0, warm-up 2; false
  // (holding nothing) on failure.
  bool Allocate(GLuint width, GLuint height);
  void Release();
  ffglex::FFGLFBO& NewestSpring() { return spring[physics.index]; }
};

struct PhysicsPrograms {
  ffglex::FFGLShader& gradient;  // kPhysGradFS
  ffglex::FFGLShader& step;      // kPhysFS
};

// The derivatives of this frame's signal, then one step from the newest
// physics and spring targets into the other two; then the shared index flips.
void RunPhysics(const PhysicsPrograms& programs, PhysicsTargets& targets, GLuint smoothedField,
                const ffglex::FFGLScreenQuad& quad, float dt, float inertia);

// Nine-tap low-pass of the newest displacement into `target`.
void RunInertia(ffglex::FFGLShader& program, PingPong& physics, const ffglex::FFGLFBO& target,
                const ffglex::FFGLScreenQuad& quad, float aspectYX);

}  // namespace fields
