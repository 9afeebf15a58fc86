/*
 * Turns motion settings into shader values and draws two histories that feed on themselves. Each
 * history is drawn by reading the newest element of its pair, writing the older one and then
 * advancing the pair, so an element is not read while it is drawn into. RunReveal compares the two
 * elements of the stabilised pair, so it needs that pair already advanced for this frame.
 */
#include "fields/MotionField.h"

#include <algorithm>
#include <cmath>

#include "gpu/Pass.h"

namespace fields {

float MotionDecay(float motionDecay, float physicsStep) {
  const double base = std::isfinite(motionDecay) ? std::clamp<double>(motionDecay, 0.0, 0.999) : 0.92;
  // With a base of 0.92, a step of 1/60 s gives 0.92 and a step of 1/30 s gives 0.92 squared,
  // about 0.846.
  return static_cast<float>(std::pow(base, 60.0 * static_cast<double>(physicsStep)));
}

float RevealThreshold(float motionSens) {
  const float sens = std::isfinite(motionSens) ? std::clamp(motionSens, 0.0f, 1.0f) : 0.6f;
  // Sensitivity 0 gives 0.14, 0.6 gives 0.074 and 1 gives 0.03, so the threshold stays positive.
  return 0.14f - 0.11f * sens;
}

void RunMotion(ffglex::FFGLShader& program, PingPong& motion, const ffglex::FFGLScreenQuad& quad,
               const MotionInputs& inputs) {
  const ffglex::FFGLFBO& target = motion.Older();
  // Taken before Advance, so that it describes the pair as this draw reads it.
  const float warm = motion.Warm();
  // Outside 0..1 the sensitivity would turn the threshold ramp around.
  const float sens = std::isfinite(inputs.sens) ? std::clamp(inputs.sens, 0.0f, 1.0f) : 0.6f;
  RunPass(program, target, quad,
          {{"inputTexture", 0, inputs.frameInput}, {"prevTex", 1, motion.Newest().GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            p.Set("maxUV", inputs.maxU, inputs.maxV);
            p.Set("fieldTexel", 1.0f / static_cast<float>(target.GetWidth()),
                  1.0f / static_cast<float>(target.GetHeight()));
            p.Set("sens", sens);
            p.Set("decay", inputs.decay);
            p.Set("warm", warm);
          });
  motion.Advance();
}

void RunReveal(const RevealPrograms& programs, PingPong& reveal, const ffglex::FFGLFBO& changed,
               PingPong& stabilised, const ffglex::FFGLScreenQuad& quad, float threshold, float decay) {
  // Comes first because the reveal pass below reads changed in the same frame.
  RunPass(programs.change, changed, quad,
          {{"curTex", 0, stabilised.Newest().GetTextureHandle()},
           {"prevTex", 1, stabilised.Older().GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) { p.Set("thr", threshold); });
  const ffglex::FFGLFBO& target = reveal.Older();
  const float warm = (reveal.warmup == 0 && stabilised.warmup == 0) ? 1.0f : 0.0f;
  RunPass(programs.reveal, target, quad,
          {{"changedTex", 0, changed.GetTextureHandle()}, {"histTex", 2, reveal.Newest().GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            p.Set("texel", 1.0f / static_cast<float>(target.GetWidth()),
                  1.0f / static_cast<float>(target.GetHeight()));
            p.Set("decay", decay);
            p.Set("warm", warm);
          });
  reveal.Advance();
}

}  // namespace fields
