/*
 * Builds framebuffers over textures that the owner keeps. Attach and AttachLayers only record what
 * to attach and make no GL call; Get builds the framebuffer on first use in a context and
 * afterwards returns the name kept by ContextNames. Release also clears the attachments, so Get
 * returns 0 until something is attached again.
 */
#include "kit/ffglex/ContextFramebuffer.h"

#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/ScopedBindings.h"

namespace ffglex {

void ContextFramebuffer::Attach(std::initializer_list<GLuint> textures, GLuint renderbuffer) {
  names.Forget();
  colourCount = 0;
  for (const GLuint texture : textures)
    if (colourCount < kMaxColour) {
      // Marks a plain 2D texture for Make; 0 could not serve, since it is a valid layer.
      colourLayer[colourCount] = -1;
      colour[colourCount++] = texture;
    }
  depthStencil = renderbuffer;
}

void ContextFramebuffer::AttachLayers(GLuint arrayTexture, int firstLayer, int count) {
  names.Forget();
  colourCount = 0;
  for (int i = 0; i < count && colourCount < kMaxColour; ++i) {
    colourLayer[colourCount] = firstLayer + i;
    colour[colourCount++] = arrayTexture;
  }
  depthStencil = 0;
}

GLuint ContextFramebuffer::Make() const {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  // Kept outside the block because the status must be read while the framebuffer is bound, while
  // an incomplete one is deleted after the caller's binding is back.
  bool complete = false;
  {
    ScopedFBOBinding bind(fbo, ScopedFBOBinding::RB_REVERT);
    // Named (an object once bound) after what it draws into.
    if (debug_labels::Available()) {
      const std::string drawsInto = debug_labels::LabelOf(GL_TEXTURE, colour[0]);
      debug_labels::Label(GL_FRAMEBUFFER, fbo, (drawsInto.empty() ? std::string("target") : drawsInto) + " framebuffer");
    }
    GLenum buffers[kMaxColour] = {};
    for (int i = 0; i < colourCount; ++i) {
      buffers[i] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
      if (colourLayer[i] >= 0)
        glFramebufferTextureLayer(GL_FRAMEBUFFER, buffers[i], colour[i], 0, colourLayer[i]);
      else
        glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[i], GL_TEXTURE_2D, colour[i], 0);
    }
    // Framebuffer state, set once here; one attachment draws to attachment 0 by default.
    if (colourCount > 1) glDrawBuffers(colourCount, buffers);
    if (depthStencil)
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (!complete) {
    glDeleteFramebuffers(1, &fbo);
    return 0;
  }
  return fbo;
}

GLuint ContextFramebuffer::Get() const {
  // Without this check Make would run with no colour texture recorded.
  if (colourCount == 0) return 0;
  return names.GetOrMake([this] { return Make(); });
}

void ContextFramebuffer::Release() {
  if (MayDeleteGLNames())
    names.Release([](GLuint fbo) { glDeleteFramebuffers(1, &fbo); });
  else
    names.Forget();
  colourCount = 0;
  depthStencil = 0;
}

}  // namespace ffglex
