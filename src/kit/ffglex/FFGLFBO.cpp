/*
 * Allocates a colour texture and pairs it with a framebuffer that draws into it. Initialise runs
 * in a fixed order: check the size, allocate the storage, ask GL what it really got, attach the
 * texture, then request the current context's framebuffer. Failure in either of the last two
 * checks goes through Release, so the object ends up empty and can be initialised again.
 */
#include "kit/ffglex/FFGLFBO.h"

#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/ScopedBindings.h"

namespace ffglex {

bool FFGLFBO::Initialise(GLuint w, GLuint h, GLenum format, const std::string& label) {
  if (texture != 0 || w == 0 || h == 0) return false;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (maxSize > 0 && (w > static_cast<GLuint>(maxSize) || h > static_cast<GLuint>(maxSize)))
    return false;

  // Integer textures take integer data and can only be read texel by texel.
  const bool integer = format == GL_RGBA32UI;
  const GLenum componentType = format == GL_RGBA8 ? GL_UNSIGNED_BYTE : (integer ? GL_UNSIGNED_INT : GL_FLOAT);
  const GLint filter = integer ? GL_NEAREST : GL_LINEAR;
  glGenTextures(1, &texture);
  bool allocated = false;
  {
    ScopedSamplerActivation unit(0);
    Scoped2DTextureBinding bind(texture);
    debug_labels::Label(GL_TEXTURE, texture, label);  // an object once bound
    // No pixels are passed, yet GL still checks that format and type suit the internal format:
    // GL_RGBA32UI is refused unless paired with GL_RGBA_INTEGER.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(w),
                 static_cast<GLsizei>(h), 0, integer ? GL_RGBA_INTEGER : GL_RGBA, componentType, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A failed allocation leaves the level empty. (The host's pending GL
    // errors are its own: they are neither read nor cleared here.)
    GLint levelWidth = 0, levelHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &levelWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &levelHeight);
    allocated = levelWidth == static_cast<GLint>(w) && levelHeight == static_cast<GLint>(h);
  }
  width = w;
  height = h;
  internalFormat = format;
  framebuffer.Attach({texture});
  if (!allocated || GetFBOHandle() == 0) {
    Release();
    return false;
  }
  return true;
}

GLuint FFGLFBO::GetFBOHandle() const { return framebuffer.Get(); }

void FFGLFBO::Release() {
  framebuffer.Release();
  // When deleting is barred the name is still forgotten below, so a later Release cannot hit
  // another context's object.
  if (texture && MayDeleteGLNames()) glDeleteTextures(1, &texture);
  texture = 0;
  width = height = 0;
  internalFormat = 0;
}

}  // namespace ffglex
