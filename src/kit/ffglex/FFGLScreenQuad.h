#pragma once
// Two triangles covering clip space. Attribute 0 is the position (x, y),
// attribute 1 the 0..1 quad coordinate.
#include <GL/glew.h>

namespace ffglex {

class FFGLScreenQuad {
 public:
  FFGLScreenQuad() = default;
  ~FFGLScreenQuad() = default;
  FFGLScreenQuad(const FFGLScreenQuad&) = delete;
  FFGLScreenQuad& operator=(const FFGLScreenQuad&) = delete;

  bool Initialise();
  // Draws with whatever program and target are bound; leaves no vertex array bound.
  void Draw() const;
  // The same six vertices `instances` times (gl_InstanceID tells them apart).
  void DrawInstanced(GLsizei instances) const;
  void Release();
  bool Exists() const { return vao != 0; }

 private:
  GLuint vao = 0;
  GLuint vbo = 0;
};

}  // namespace ffglex
