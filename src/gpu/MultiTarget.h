#pragma once
// A framebuffer that draws into several existing textures at once (colour
// attachments 0, 1, ... in the order given), so one draw can fill several
// targets. It owns only the framebuffer name; the textures stay their owners'.
// Release is the one release path; the destructor makes no GL call.
#include <GL/glew.h>

#include <initializer_list>

#include "kit/ffglex/ContextFramebuffer.h"

class MultiTarget {
 public:
  MultiTarget() = default;
  MultiTarget(const MultiTarget&) = delete;
  MultiTarget& operator=(const MultiTarget&) = delete;

  // Creates the framebuffer over `textures`, all width x height; fails
  // (holding nothing) when it already exists, no texture is given, more
  // than the GL's draw buffers are, or the framebuffer is incomplete.
  bool Create(std::initializer_list<GLuint> textures, GLuint width, GLuint height);
  void Release();

  bool Exists() const { return count != 0; }
  // The framebuffer for the current context (made there on first use:
  // framebuffers are not shared between contexts).
  GLuint GetFBOHandle() const { return count != 0 ? framebuffer.Get() : 0; }
  GLuint GetWidth() const { return width; }
  GLuint GetHeight() const { return height; }

 private:
  static constexpr int kMaxTextures = ffglex::ContextFramebuffer::kMaxColour;
  int count = 0;
  ffglex::ContextFramebuffer framebuffer;
  GLuint width = 0;
  GLuint height = 0;
};
