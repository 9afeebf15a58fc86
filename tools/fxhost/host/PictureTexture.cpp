/*
 * Uploads RGBA pixels into a single-level 2D texture; the non-mipmap filter set here makes that
 * one level enough to sample from. The Image overload supplies size and format and forwards to the
 * general one.
 */
#include "host/PictureTexture.h"

namespace fxhost {

GLuint NewPictureTexture(int width, int height, GLenum internalFormat, GLenum type, const void* texels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, type, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // This clears the active unit's 2D binding, including one the caller had made, so bind other
  // textures after this call.
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

GLuint NewPictureTexture(const Image& picture) {
  return NewPictureTexture(static_cast<int>(picture.width), static_cast<int>(picture.height), GL_RGBA8,
                           GL_UNSIGNED_BYTE, picture.pixels.data());
}

}  // namespace fxhost
