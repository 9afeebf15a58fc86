#include "fields/MaskStage.h"

#include "fields/Stabilisation.h"

namespace fields {

void MaskStage::Release() {
  mask.Release();
  blur.Release();
  wholeFrameBlur.Release();
  smooth.Release();
  maskTarget.Release();
  blurScratch.Release();
  smoothed.Release();
  size = {};
}

bool MaskStage::HasSize(render_scale::Size field) const {
  return field == size && maskTarget.Exists() && blurScratch.Exists();
}

bool MaskStage::Allocate(render_scale::Size field) {
  size = {};
  const auto w = static_cast<GLuint>(field.width);
  const auto h = static_cast<GLuint>(field.height);
  maskTarget.Release();
  blurScratch.Release();
  if (!maskTarget.Initialise(w, h, GL_RGBA16F, "mask: mask") || !blurScratch.Initialise(w, h, GL_RGBA16F, "mask: blur scratch")) return false;
  if (!smoothed.Recreate(w, h, GL_RGBA16F, "mask: smoothed field")) return false;
  size = field;
  smoothed.warmup = 2;
  return true;
}

void MaskStage::Run(const MaskPlan& plan, GLuint frameInput, float maxU, float maxV, GLuint personMask,
                    const ffglex::FFGLScreenQuad& quad) {
  // The whole frame's blurs are known; a build of the blur passes only copies
  // the rest (built at its first use, the full blur when it cannot be).
  const bool wholeFrame = plan.maskMode == kWholeFrameMask && wholeFrameBlur.Ensure();
  RunMaskAndBlur(mask.Program(), wholeFrame ? wholeFrameBlur.Program() : blur.Program(), maskTarget, blurScratch, quad,
                 {frameInput, maxU, maxV, plan.maskMode, plan.lumaKey, personMask});
  RunFieldSmoothing(smooth.Program(), smoothed, maskTarget.GetTextureHandle(), quad, plan.smoothingAmin);
}

}  // namespace fields
