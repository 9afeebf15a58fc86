/*
 * Joins existing textures into one framebuffer so that a single draw fills them all. Create
 * records the texture names and the size and makes a first framebuffer as a test. GetFBOHandle
 * returns a stored framebuffer or makes one from those names on demand, so the textures must stay
 * alive as long as this object is used. Release drops both, after which Create may be called
 * again.
 */
#include "framework/MultiTarget.h"

#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/ScopedBindings.h"

bool MultiTarget::Create(std::initializer_list<GLuint> textureList, GLuint w, GLuint h) {
  GLint maxDrawBuffers = 0;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDrawBuffers);
  if (count != 0 || textureList.size() == 0 || textureList.size() > static_cast<size_t>(maxDrawBuffers) ||
      textureList.size() > kMaxTextures || w == 0 || h == 0)
    return false;
  for (const GLuint texture : textureList) textures[count++] = texture;
  width = w;
  height = h;
  // An incomplete framebuffer yields 0; Release then clears count, without which every later
  // Create would be refused.
  if (GetFBOHandle() == 0) {
    Release();
    return false;
  }
  return true;
}

GLuint MultiTarget::MakeFramebuffer() const {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  bool complete = false;
  {
    ffglex::ScopedFBOBinding bind(fbo, ffglex::ScopedFBOBinding::RB_REVERT);
    GLenum buffers[kMaxTextures] = {};
    for (int i = 0; i < count; ++i) {
      buffers[i] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
      glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[i], GL_TEXTURE_2D, textures[i], 0);
    }
    glDrawBuffers(count, buffers);  // framebuffer state: set once here
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (!complete) {
    glDeleteFramebuffers(1, &fbo);
    return 0;
  }
  return fbo;
}

GLuint MultiTarget::GetFBOHandle() const {
  if (count == 0) return 0;
  return framebuffers.GetOrMake([this] { return MakeFramebuffer(); });
}

void MultiTarget::Release() {
  if (ffglex::MayDeleteGLNames())
    framebuffers.Release([](GLuint fbo) { glDeleteFramebuffers(1, &fbo); });
  else
    framebuffers.Forget();
  count = 0;
  width = height = 0;
}
