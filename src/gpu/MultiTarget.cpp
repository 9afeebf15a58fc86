/*
 * Groups existing textures under one framebuffer, and counts as existing only while `count` is not
 * zero.
 */
#include "gpu/MultiTarget.h"

bool MultiTarget::Create(std::initializer_list<GLuint> textureList, GLuint w, GLuint h) {
  GLint maxDrawBuffers = 0;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDrawBuffers);
  if (count != 0 || textureList.size() == 0 || textureList.size() > static_cast<size_t>(maxDrawBuffers) ||
      textureList.size() > kMaxTextures || w == 0 || h == 0)
    return false;
  framebuffer.Attach(textureList);
  // Set before the check below, because GetFBOHandle returns 0 while `count` is 0.
  count = static_cast<int>(textureList.size());
  width = w;
  height = h;
  if (GetFBOHandle() == 0) {
    Release();
    return false;
  }
  return true;
}

void MultiTarget::Release() {
  framebuffer.Release();
  count = 0;
  width = height = 0;
}
