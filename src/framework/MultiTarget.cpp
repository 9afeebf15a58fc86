#include "framework/MultiTarget.h"

#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/ScopedBindings.h"

bool MultiTarget::Create(std::initializer_list<GLuint> textures, GLuint w, GLuint h) {
  GLint maxDrawBuffers = 0;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDrawBuffers);
  if (fbo != 0 || textures.size() == 0 || textures.size() > static_cast<size_t>(maxDrawBuffers) || textures.size() > 8 || w == 0 ||
      h == 0)
    return false;
  glGenFramebuffers(1, &fbo);
  bool complete = false;
  {
    ffglex::ScopedFBOBinding bind(fbo, ffglex::ScopedFBOBinding::RB_REVERT);
    GLenum buffers[8] = {};
    GLsizei count = 0;
    for (const GLuint texture : textures) {
      buffers[count] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(count);
      glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[count], GL_TEXTURE_2D, texture, 0);
      ++count;
    }
    glDrawBuffers(count, buffers);  // framebuffer state: set once here
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (!complete) {
    Release();
    return false;
  }
  width = w;
  height = h;
  return true;
}

void MultiTarget::Release() {
  if (fbo && ffglex::MayDeleteGLNames()) glDeleteFramebuffers(1, &fbo);
  fbo = 0;
  width = height = 0;
}
