#pragma once
// Two triangles covering clip space. Attribute 0 is the position (x, y),
// attribute 1 the 0..1 quad coordinate. The vertex buffer is shared between
// contexts that share objects; the vertex array is made per context.
#include <GL/glew.h>

#include "kit/ffglex/ContextNames.h"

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
  bool Exists() const { return vbo != 0; }
  GLuint GetBufferHandle() const { return vbo; }

 private:
  // The current context's vertex array (made there on first use).
  GLuint VertexArray() const;
  GLuint MakeVertexArray() const;

  mutable ContextNames vertexArrays;
  GLuint vbo = 0;
};

}  // namespace ffglex
