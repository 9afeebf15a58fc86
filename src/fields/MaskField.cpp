/*
 * Draws a mask from the frame input and blurs it in two passes, across and then up. The result
 * ends in the target the mask started in, with scratch holding the step between.
 */
#include "fields/MaskField.h"

#include "gpu/Pass.h"

namespace fields {

// A scope of exactly 0.5 still uses maskSource.
float MaskMode(float maskSource, float scope) { return scope < 0.5f ? kWholeFrameMask : maskSource; }

void RunMaskAndBlur(ffglex::FFGLShader& maskProgram, ffglex::FFGLShader& blurProgram,
                    const ffglex::FFGLFBO& maskTarget, const ffglex::FFGLFBO& scratch,
                    const ffglex::FFGLScreenQuad& quad, const MaskInputs& inputs) {
  // Taken from maskTarget and used for both blur steps, so scratch is expected to have the same
  // size.
  const float texelX = 1.0f / static_cast<float>(maskTarget.GetWidth());
  const float texelY = 1.0f / static_cast<float>(maskTarget.GetHeight());
  RunPass(maskProgram, maskTarget, quad, {{"inputTexture", 0, inputs.frameInput}, {"personMask", 1, inputs.personMask}},
          [&](ffglex::FFGLShader& program) {
            program.Set("maxUV", inputs.maxU, inputs.maxV);
            program.Set("fieldTexel", texelX, texelY);
            program.Set("maskMode", inputs.maskMode);
            program.Set("lumaKey", inputs.lumaKey);
          });
  RunPass(blurProgram, scratch, quad, {{"src", 0, maskTarget.GetTextureHandle()}},
          [&](ffglex::FFGLShader& program) {
            program.Set("dir", texelX, 0.0f);
            program.Set("passIndex", 0.0f);
          });
  // Reads scratch because a texture cannot be sampled reliably while it is being drawn into.
  RunPass(blurProgram, maskTarget, quad, {{"src", 0, scratch.GetTextureHandle()}},
          [&](ffglex::FFGLShader& program) {
            program.Set("dir", 0.0f, texelY);
            program.Set("passIndex", 1.0f);
          });
}

}  // namespace fields
