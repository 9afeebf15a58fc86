/*
 * Draws one picture from two parts, choosing between them per pixel with a stencil mask, and
 * copies the result into the destination with a single draw. Ensure has to succeed first, to build
 * the copy program and the off-screen target; CanDraw then checks the current GL state, and Draw
 * relies on both without checking again. The callbacks in Parts are called just before each
 * off-screen quad, to set up what it is drawn with.
 */
#include "framework/StencilSplit.h"

#include "framework/ProgramCache.h"
#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/ScopedBindings.h"
#include "shaders/Shaders.h"

namespace {
constexpr GLuint kCopyUnit = 14;  // not used by the framework's main pass
}  // namespace

// Where GL names may not be deleted they are only forgotten. The fields are zeroed either way, so
// the next Ensure starts from nothing.
void StencilSplit::ReleaseTarget() {
  if (ffglex::MayDeleteGLNames()) {
    framebuffers.Release([](GLuint fbo) { glDeleteFramebuffers(1, &fbo); });
    if (colour) glDeleteTextures(1, &colour);
    if (depthStencil) glDeleteRenderbuffers(1, &depthStencil);
  } else {
    framebuffers.Forget();
  }
  colour = depthStencil = 0;
  width = height = 0;
  format = 0;
}

// Also forgets remembered failures, so a later Ensure may try the program and the size again.
void StencilSplit::Release() {
  program_cache::Release(copyProgram);
  copyFailed = false;
  ReleaseTarget();
  failedWidth = failedHeight = 0;
  failedFormat = 0;
}

bool StencilSplit::Ensure(int w, int h, GLenum wantedFormat) {
  if (!copyProgram.IsReady()) {
    if (copyFailed) return false;
    if (!program_cache::Build(copyProgram, shaders::kQuadVS, "", shaders::kSplitCopyFS)) {
      copyFailed = true;
      return false;
    }
  }
  if (colour && w == width && h == height && wantedFormat == format) return true;
  // The last size and format that failed are remembered, so asking for them every frame does not
  // allocate every frame.
  if (w == failedWidth && h == failedHeight && wantedFormat == failedFormat) return false;
  ReleaseTarget();
  auto fail = [&] {
    ReleaseTarget();
    failedWidth = w;
    failedHeight = h;
    failedFormat = wantedFormat;
    return false;
  };
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // Checked before any storage is requested, so a size the GL cannot hold raises no GL error of
  // its own.
  if (w <= 0 || h <= 0 || w > maxSize || h > maxSize) return fail();
  glGenTextures(1, &colour);
  {
    ffglex::ScopedSamplerActivation unit(0);
    ffglex::Scoped2DTextureBinding bind(colour);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(wantedFormat), w, h, 0, GL_RGBA,
                 wantedFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT, nullptr);
    // The default minifying filter needs mipmaps, and with only level 0 the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  GLint previousRenderbuffer = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
  glGenRenderbuffers(1, &depthStencil);
  glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
  // Completeness tells whether the storage could be had; the host's pending
  // GL errors stay where they are.
  if (Framebuffer() == 0) return fail();
  // Recorded only once the framebuffer is complete, as the early return above takes matching
  // values for a usable target.
  width = w;
  height = h;
  format = wantedFormat;
  return true;
}

GLuint StencilSplit::MakeFramebuffer() const {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  bool complete = false;
  {
    ffglex::ScopedFBOBinding bind(fbo, ffglex::ScopedFBOBinding::RB_REVERT);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (!complete) {
    // Deleted only after the scoped binding has ended, so the name is no longer bound by it.
    glDeleteFramebuffers(1, &fbo);
    return 0;
  }
  return fbo;
}

GLuint StencilSplit::Framebuffer() const {
  if (!colour) return 0;
  return framebuffers.GetOrMake([this] { return MakeFramebuffer(); });
}

// The viewport has to match the target's size because the copy is pixel for pixel. Blending or a
// scissor would also act on the off-screen draws, and a scissor would limit the stencil clear.
bool StencilSplit::CanDraw() const {
  if (!colour || !copyProgram.IsReady() || Framebuffer() == 0) return false;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  return viewport[2] == width && viewport[3] == height && !glIsEnabled(GL_BLEND) && !glIsEnabled(GL_SCISSOR_TEST);
}

void StencilSplit::Draw(const ffglex::FFGLScreenQuad& quad, const Parts& parts) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint previousDraw = 0, previousRead = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer());
  glViewport(0, 0, width, height);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_STENCIL_TEST);

  // Writes 1 wherever a fragment of the mark draw survives; pixels its program discards keep the
  // cleared 0. Colour writes are off, so this draw leaves only the mask.
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  parts.mark();
  quad.Draw();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The two part draws test the mask but must not change it, or the second would select the wrong
  // pixels.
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
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glUseProgram(copyProgram.GetGLID());
  copyProgram.SetInt("src", static_cast<int>(kCopyUnit));
  // With a viewport at (100, 50), texel (0, 0) of the target belongs at window pixel (100, 50).
  copyProgram.SetInt("origin", viewport[0], viewport[1]);
  glActiveTexture(GL_TEXTURE0 + kCopyUnit);
  glBindTexture(GL_TEXTURE_2D, colour);
  quad.Draw();
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
}
