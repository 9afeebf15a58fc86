#pragma once
// A render target: one colour texture (linear filtering, edge clamping;
// GL_RGBA32UI, an integer format, is filtered nearest) and a framebuffer
// that draws into it, one per GL context that uses the target (framebuffers
// are not shared between contexts; the texture is).
// Release is the one release path; the destructor makes no GL call.
#include <GL/glew.h>

#include <string>

#include "kit/ffglex/ContextFramebuffer.h"

namespace ffglex {

class FFGLFBO {
 public:
  FFGLFBO() = default;
  ~FFGLFBO() = default;
  FFGLFBO(const FFGLFBO&) = delete;
  FFGLFBO& operator=(const FFGLFBO&) = delete;

  // Creates the texture and framebuffer; fails (leaving nothing behind) when the
  // object already holds one, a size is 0 or beyond the GL limit, the storage
  // cannot be had or the framebuffer is incomplete. Leaves the caller's
  // texture and framebuffer bindings as they were. `label` names the texture
  // (and so its framebuffers) in frame captures.
  bool Initialise(GLuint width, GLuint height, GLenum internalFormat = GL_RGBA8, const std::string& label = "target");
  void Release();

  bool Exists() const { return texture != 0; }
  GLuint GetWidth() const { return width; }
  GLuint GetHeight() const { return height; }
  GLenum GetInternalFormat() const { return internalFormat; }
  // The framebuffer for the current context (made there on first use).
  GLuint GetFBOHandle() const;
  GLuint GetTextureHandle() const { return texture; }

 private:
  ContextFramebuffer framebuffer;
  GLuint texture = 0;
  GLuint width = 0;
  GLuint height = 0;
  GLenum internalFormat = 0;
};

}  // namespace ffglex
