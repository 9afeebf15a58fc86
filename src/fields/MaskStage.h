#pragma once
// The person field: the mask pass and its two blur passes into the mask
// target, then the temporal smoothing pair whose newest element every later
// pass reads. Owns the field size the motion and physics stages follow.
#include "fields/MaskField.h"
#include "gpu/LazyProgram.h"
#include "gpu/PingPong.h"
#include "gpu/RenderScale.h"
#include "gpu/ShaderDefines.h"
#include "gpu/Stage.h"
#include "shaders/Shaders.h"

namespace fields {

struct MaskPlan {
  float maskMode = 0.0f;      // kAlphaMask, kLumaKeyMask, kPersonMask or kWholeFrameMask
  float lumaKey = 0.12f;
  float smoothingAmin = 1.0f;  // 1: no smoothing
};

class MaskStage : public Stage {
 public:
  bool Init() { return mask.Ensure() && blur.Ensure() && smooth.Ensure(); }
  void Release() override;

  // Whether the targets exist at `field`.
  bool HasSize(render_scale::Size field) const;
  // (Re)makes the targets at `field`; false (and no size) on failure.
  bool Allocate(render_scale::Size field);
  void ForgetSize() { size = {}; }

  // `personMask`: the person mask the person mode reads.
  void Run(const MaskPlan& plan, GLuint frameInput, float maxU, float maxV, GLuint personMask,
           const ffglex::FFGLScreenQuad& quad);

  render_scale::Size Size() const { return size; }
  GLuint SmoothedField() { return smoothed.Newest().GetTextureHandle(); }
  int Warmup() const { return smoothed.warmup; }
  // The next frames take the field as it is, unsmoothed (after a jump of the mask's source).
  void RestartSmoothing() { smoothed.warmup = 2; }
  float TexelX() const { return 1.0f / static_cast<float>(size.width); }
  float TexelY() const { return 1.0f / static_cast<float>(size.height); }

 private:
  LazyProgram mask{shaders::kMaskFS};
  LazyProgram blur{shaders::kBlurFS};
  LazyProgram wholeFrameBlur{shaders::kQuadVS, WithDefines(shaders::kBlurFS, "#define WHOLE_FRAME 1\n")};
  LazyProgram smooth{shaders::kFieldSmoothFS};
  render_scale::Size size;
  ffglex::FFGLFBO maskTarget;
  ffglex::FFGLFBO blurScratch;
  PingPong smoothed;
};

}  // namespace fields
