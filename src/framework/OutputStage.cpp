/*
 * Lends the main pass a pooled target through Acquire, then enlarges it in Blit, which finds it
 * again through the shared scaledSlot and so has to come after the main draw.
 */
#include "framework/OutputStage.h"

#include "gpu/TextureUnits.h"
#include "kit/ffglex/DebugLabels.h"

void OutputStage::Release() {
  blit.Release();
  target_pool::Release(scaledSlot);
  scaledTargetSize = {};
}

const ffglex::FFGLFBO* OutputStage::Acquire(render_scale::Size scaled) {
  // The program comes first: without it no target is requested, since nothing could bring its
  // picture to the host.
  if (blit.Ensure() &&
      target_pool::Acquire(scaledSlot, static_cast<GLuint>(scaled.width), static_cast<GLuint>(scaled.height))) {
    scaledTargetSize = scaled;
    return target_pool::Target(scaledSlot);
  }
  scaledTargetSize = {};
  return nullptr;
}

void OutputStage::Blit(const FrameView& view, const ffglex::FFGLScreenQuad& quad) {
  const ffglex::FFGLFBO* scaledTarget = target_pool::Target(scaledSlot);
  if (!scaledTarget) return;
  view.RestoreHostTarget();
  const ffglex::debug_labels::ScopedGroup group(blit.Program().Label());
  glUseProgram(blit.GLID());
  blit.Program().SetInt("src", static_cast<int>(texture_units::kInput));
  glActiveTexture(GL_TEXTURE0 + texture_units::kInput);
  glBindTexture(GL_TEXTURE_2D, scaledTarget->GetTextureHandle());
  quad.Draw();
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}
