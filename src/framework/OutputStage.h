#pragma once
// Below full render scale the main pass draws into a pooled 8-bit target of
// the scaled size (shared by every instance of that size in the context) and
// one blit enlarges it into the host's framebuffer over the live viewport.
#include "gpu/FrameView.h"
#include "gpu/LazyProgram.h"
#include "gpu/RenderScale.h"
#include "gpu/Stage.h"
#include "gpu/TargetPool.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "shaders/Shaders.h"

class OutputStage : public Stage {
 public:
  void Release() override;

  // The scaled target for this frame, or null (the main pass then draws
  // straight into the host's framebuffer at full size).
  const ffglex::FFGLFBO* Acquire(render_scale::Size scaled);
  // Enlarges the scaled target into the host's framebuffer.
  void Blit(const FrameView& view, const ffglex::FFGLScreenQuad& quad);

  render_scale::Size ScaledTargetSize() const { return scaledTargetSize; }

 private:
  LazyProgram blit{shaders::kBlitFS};
  target_pool::Slot scaledSlot;
  render_scale::Size scaledTargetSize;
};
