#include "gpu/StencilSplit.h"

#include "gpu/TextureUnits.h"
#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/ScopedBindings.h"

void StencilSplit::ReleaseTarget() {
  framebuffer.Release();
  if (ffglex::MayDeleteGLNames()) {
    if (colour) glDeleteTextures(1, &colour);
    if (depthStencil) glDeleteRenderbuffers(1, &depthStencil);
  }
  colour = depthStencil = 0;
}

void StencilSplit::Release() {
  copyProgram.Release();
  ReleaseTarget();
  shape.Forget();
}

bool StencilSplit::Ensure(int w, int h, GLenum wantedFormat) {
  if (!copyProgram.Ensure()) return false;
  const TargetShape wanted{w, h, wantedFormat};
  switch (shape.Check(wanted, colour != 0)) {
    case RemakeOnChange::Step::Keep: return true;
    case RemakeOnChange::Step::KnownFailure: return false;
    case RemakeOnChange::Step::Make: break;
  }
  ReleaseTarget();
  auto fail = [&] {
    ReleaseTarget();
    shape.Failed(wanted);
    return false;
  };
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (w <= 0 || h <= 0 || w > maxSize || h > maxSize) return fail();
  glGenTextures(1, &colour);
  {
    ffglex::ScopedSamplerActivation unit(0);
    ffglex::Scoped2DTextureBinding bind(colour);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(wantedFormat), w, h, 0, GL_RGBA,
                 wantedFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glGenRenderbuffers(1, &depthStencil);
  glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // Completeness tells whether the storage could be had; the host's pending
  // GL errors stay where they are.
  framebuffer.Attach({colour}, depthStencil);
  if (framebuffer.Get() == 0) return fail();
  shape.Made(wanted);
  return true;
}

bool StencilSplit::CanDraw(const DrawDestination& destination) const {
  if (!colour || !copyProgram.Ready() || framebuffer.Get() == 0) return false;
  const TargetShape& made = shape.Current();
  return destination.viewport.width == made.width && destination.viewport.height == made.height &&
         destination.exactWrites;
}

void StencilSplit::Draw(const ffglex::FFGLScreenQuad& quad, const Parts& parts, const DrawDestination& destination) {
  const TargetShape& made = shape.Current();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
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
  glBindTexture(GL_TEXTURE_2D, colour);
  quad.Draw();
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
}
