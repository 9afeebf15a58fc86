/*
 * Holds two passes that steady a picture over time, and the function that turns a smoothing
 * setting into an amin. Each pass reads the new image and the newest element, writes the older
 * element and then advances the pair, so the result is the newest element afterwards.
 */
#include "fields/Stabilisation.h"

#include <algorithm>
#include <cmath>

#include "gpu/Pass.h"

namespace fields {

float StabilisationAmin(float edgeSmooth, float physicsStep) {
  // Outside 0..1 the power of a negative base is undefined; such a setting
  // behaves as the nearest end of the range.
  const double strength = std::isfinite(edgeSmooth) ? std::clamp<double>(edgeSmooth, 0.0, 1.0) : 0.8;
  // At strength 0.8 the base is 0.72: a step of 1/60 s returns 0.28 and 1/30 s about 0.48.
  // Strength 0 with a positive step returns 1.
  const double retention = std::pow(0.9 * strength, 60.0 * static_cast<double>(physicsStep));
  return 1.0f - static_cast<float>(retention);
}

void RunStabilisation(ffglex::FFGLShader& program, PingPong& stabilised, GLuint hostInput,
                      const ffglex::FFGLScreenQuad& quad, float amin) {
  const float warm = stabilised.Warm();
  RunPass(program, stabilised.Older(), quad,
          {{"inputTexture", 0, hostInput}, {"prevTex", 1, stabilised.Newest().GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            p.Set("amin", amin);
            p.Set("warm", warm);
          });
  stabilised.Advance();
}

void RunFieldSmoothing(ffglex::FFGLShader& program, PingPong& smoothed, GLuint maskField,
                       const ffglex::FFGLScreenQuad& quad, float amin) {
  // Sampled before the flip so that it matches the elements this draw reads.
  const float warm = smoothed.Warm();
  RunPass(program, smoothed.Older(), quad,
          {{"curTex", 0, maskField}, {"prevTex", 1, smoothed.Newest().GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            p.Set("amin", amin);
            p.Set("warm", warm);
          });
  smoothed.Advance();
}

}  // namespace fields
