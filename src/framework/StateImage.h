#pragma once
// The effect's floating-point memory: fxState updates a pair of RGBA16F
// images from its own previous value, one or several passes per frame, with
// a time step from the host time; pauses and time jumps clear it.
#include "gpu/PingPong.h"
#include "gpu/RenderScale.h"
#include "framework/ServiceFrame.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

namespace state_image {

// The time step for a frame at host time t after `lastTime` (negative: none),
// or nothing when the state must be cleared (a fresh pair, no previous time,
// time going backwards or a pause above 1 s).
struct Step {
  bool reset = false;
  float dt = 1.0f / 60.0f;
};
Step NextStep(double t, double lastTime, bool fresh);

class StateImage {
 public:
  void Configure(bool on, float scale, int iterations);
  bool Enabled() const { return enabled; }

  // Sizes the pair for the live viewport, works out the time step (clearing
  // on a reset) and runs the passes. `pre` is the pre target (0 when there
  // is none) with its texel size. Leaves the viewport at the state size when
  // it drew.
  void Run(ffglex::FFGLShader& stateProgram, const ffglex::FFGLScreenQuad& quad, const ServiceFrame& frame,
           GLuint preTexture, float preTexelX, float preTexelY);

  bool HasSize() const { return size.width > 0; }
  render_scale::Size Size() const { return size; }
  GLuint Texture() { return pair.Newest().GetTextureHandle(); }
  float Dt() const { return dt; }

  void Release();

 private:
  bool Allocate(render_scale::Size wanted);

  bool enabled = false;
  float scale = 1.0f;
  int iterations = 1;

  PingPong pair;
  render_scale::Size size;
  bool fresh = true;
  double lastTime = -1.0;
  float dt = 1.0f / 60.0f;
};

}  // namespace state_image
