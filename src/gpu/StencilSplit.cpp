#include "gpu/StencilSplit.h"

#include "gpu/TextureUnits.h"

void StencilSplit::Release() {
  copyProgram.Release();
  target_pool::Release(target);
  shape.Forget();
}

bool StencilSplit::Ensure(int w, int h, GLenum wantedFormat) {
  if (!copyProgram.Ensure()) return false;
  const TargetShape wanted{w, h, wantedFormat};
  switch (shape.Check(wanted, target_pool::Target(target) != nullptr)) {
    case RemakeOnChange::Step::Keep: return true;
    case RemakeOnChange::Step::KnownFailure: return false;
    case RemakeOnChange::Step::Make: break;
  }
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const bool made = w > 0 && h > 0 && w <= maxSize && h <= maxSize &&
                    target_pool::Acquire(target, {static_cast<GLuint>(w), static_cast<GLuint>(h), wantedFormat,
                                                  target_pool::Purpose::kSplitMain, true});
  if (!made) {
    target_pool::Release(target);
    shape.Failed(wanted);
    return false;
  }
  shape.Made(wanted);
  return true;
}

bool StencilSplit::CanDraw(const DrawDestination& destination) const {
  if (!copyProgram.Ready() || target_pool::DepthStencilFramebuffer(target) == 0) return false;
  const TargetShape& made = shape.Current();
  return destination.viewport.width == made.width && destination.viewport.height == made.height;
}

void StencilSplit::Draw(const ffglex::FFGLScreenQuad& quad, const Parts& parts, const DrawDestination& destination) {
  const TargetShape& made = shape.Current();
  glBindFramebuffer(GL_FRAMEBUFFER, target_pool::DepthStencilFramebuffer(target));
  glViewport(0, 0, made.width, made.height);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_STENCIL_TEST);

  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  parts.mark();
  quad.Draw();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

  // Every pixel is drawn by exactly one part.
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  parts.marked();
  quad.Draw();
  glStencilFunc(GL_EQUAL, 0, 0xFF);
  parts.rest();
  quad.Draw();
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, ~0u);  // the GL's defaults

  // The one draw into the destination.
  destination.Bind();
  glUseProgram(copyProgram.GLID());
  copyProgram.Program().SetInt("src", static_cast<int>(texture_units::kSplitCopy));
  copyProgram.Program().SetInt("origin", destination.viewport.x, destination.viewport.y);
  glActiveTexture(GL_TEXTURE0 + texture_units::kSplitCopy);
  glBindTexture(GL_TEXTURE_2D, target_pool::Target(target)->GetTextureHandle());
  quad.Draw();
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
}
