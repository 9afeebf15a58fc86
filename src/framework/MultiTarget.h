#pragma once
// A framebuffer that draws into several existing textures at once (colour
// attachments 0, 1, ... in the order given), so one draw can fill several
// targets. It owns only the framebuffer name; the textures stay their owners'.
// Release is the one release path; the destructor makes no GL call.
#include <GL/glew.h>

#include <initializer_list>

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

  bool Exists() const { return fbo != 0; }
  GLuint GetFBOHandle() const { return fbo; }
  GLuint GetWidth() const { return width; }
  GLuint GetHeight() const { return height; }

 private:
  GLuint fbo = 0;
  GLuint width = 0;
  GLuint height = 0;
};
