/*
 * Keeps an image that a shader develops from frame to frame, using a pair of targets where one is
 * read while the other is written. Run sizes the pair, takes a time step from the host clock,
 * clears the pair when continuity is lost, and then draws the configured number of iterations. The
 * last time and the fresh flag carry over between frames and decide whether the old image still
 * counts.
 */
#include "framework/StateImage.h"

#include <algorithm>
#include <cmath>

#include "gpu/Pass.h"
#include "gpu/TextureUnits.h"

namespace state_image {

// A gap of 0.5 s continues with a step of 1/15 s, and a repeated time gives 1/240 s. A clock that
// runs backwards or jumps by more than 1 s restarts the image with a step of 1/60 s.
Step NextStep(double t, double lastTime, bool fresh) {
  const double elapsed = t - lastTime;
  if (fresh || lastTime < 0.0 || elapsed < 0.0 || elapsed > 1.0) return {true, 1.0f / 60.0f};
  return {false, static_cast<float>(std::clamp(elapsed, 1.0 / 240.0, 1.0 / 15.0))};
}

void StateImage::Configure(bool on, float imageScale, int passes) {
  enabled = on;
  // Configuration comes from the effect's code; keep it usable whatever it says.
  scale = std::isfinite(imageScale) && imageScale > 0.0f ? std::min(imageScale, 1.0f) : 1.0f;
  iterations = std::clamp(passes, 0, 64);
}

bool StateImage::Allocate(render_scale::Size wanted) {
  if (wanted == size && pair.targets[0].Exists()) return true;
  if (!pair.Recreate(static_cast<GLuint>(wanted.width), static_cast<GLuint>(wanted.height), GL_RGBA16F, "state: image")) {
    size = {};
    return false;
  }
  size = wanted;
  // New targets hold no usable image, so the next step must be a reset.
  fresh = true;
  return true;
}

void StateImage::Run(ffglex::FFGLShader& stateProgram, const ffglex::FFGLScreenQuad& quad, const ServiceFrame& frame,
                     GLuint preTexture, float preTexelX, float preTexelY) {
  if (!enabled) return;
  const bool exists = Allocate(render_scale::ServiceSize(frame.liveWidth, frame.liveHeight, scale));
  const Step step = NextStep(frame.hostTime, lastTime, fresh);
  dt = step.dt;
  // Stored after NextStep has read the old value, and even when there is no target, so the clock
  // stays current.
  lastTime = frame.hostTime;
  if (!exists) return;
  if (step.reset) {
    // Both are cleared, as the first iteration reads one and later iterations read the other.
    ClearTarget(pair.targets[0]);
    ClearTarget(pair.targets[1]);
  }
  fresh = false;

  for (int i = 0; i < iterations; ++i) {
    // Four inputs are fixed and two optional, which is why the array holds six.
    PassInput inputs[6] = {{"inputTexture", texture_units::kInput, frame.fields.frameInput},
                           {"maskField", texture_units::kMaskField, frame.fields.maskField},
                           {"stateTex", texture_units::kState, pair.Newest().GetTextureHandle()},
                           {"physField", texture_units::kPhysField, frame.fields.physField}};
    size_t count = 4;
    if (frame.fields.motionField != 0) inputs[count++] = {"motionField", texture_units::kMotionField, frame.fields.motionField};
    if (preTexture != 0) inputs[count++] = {"preTex", texture_units::kPre, preTexture};
    RunPass(stateProgram, pair.Older(), quad, inputs, count, [&](ffglex::FFGLShader& program) {
      program.SetInt("stateIter", i);
      SendServiceUniforms(program, frame, frame.liveWidth, frame.liveHeight);
      program.Set("stateTexel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
      program.Set("stateDt", dt);
      if (preTexture != 0) program.Set("preTexel", preTexelX, preTexelY);
    });
    // Makes the image just drawn the one the next iteration, or the next frame, reads.
    pair.Advance();
  }
}

void StateImage::Release() {
  pair.Release();
  size = {};
  lastTime = -1.0;
  fresh = true;
}

}  // namespace state_image
