/*
 * Draws a full-target quad from one static vertex buffer and a vertex array looked up for the
 * current context. Initialise must succeed first, because without the buffer VertexArray yields 0
 * and both draw calls return without drawing. An array is built the first time a context needs
 * one, which may be in the middle of a draw.
 */
#include "kit/ffglex/FFGLScreenQuad.h"

#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/ScopedBindings.h"

namespace ffglex {
namespace {
// x, y, u, v for six vertices.
const GLfloat kVertices[] = {
    -1.f, -1.f, 0.f, 0.f,  1.f, -1.f, 1.f, 0.f,  1.f, 1.f, 1.f, 1.f,
    -1.f, -1.f, 0.f, 0.f,  1.f, 1.f,  1.f, 1.f,  -1.f, 1.f, 0.f, 1.f,
};
}  // namespace

bool FFGLScreenQuad::Initialise() {
  if (vbo != 0) return false;
  glGenBuffers(1, &vbo);
  if (!vbo) return false;
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  debug_labels::Label(GL_BUFFER, vbo, "quad vertices");
  glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Making the array now lets a failure show up here instead of at the first draw.
  if (VertexArray() == 0) {
    Release();
    return false;
  }
  return true;
}

GLuint FFGLScreenQuad::MakeVertexArray() const {
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  if (!vao) return 0;
  ScopedVAOBinding bindVao(vao);
  debug_labels::Label(GL_VERTEX_ARRAY, vao, "quad");
  // Each attribute pointer records the buffer bound at the time of its call, so this bind must
  // precede them; unbinding afterwards leaves the array's references intact.
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  const GLsizei stride = 4 * sizeof(GLfloat);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  // A vertex is four floats, 16 bytes, so u and v start 8 bytes in.
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return vao;
}

GLuint FFGLScreenQuad::VertexArray() const {
  if (!vbo) return 0;
  return vertexArrays.GetOrMake([this] { return MakeVertexArray(); });
}

void FFGLScreenQuad::Draw() const {
  const GLuint vao = VertexArray();
  if (!vao) return;
  ScopedVAOBinding bind(vao);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

void FFGLScreenQuad::DrawInstanced(GLsizei instances) const {
  const GLuint vao = VertexArray();
  if (!vao || instances <= 0) return;
  ScopedVAOBinding bind(vao);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, instances);
}

void FFGLScreenQuad::Release() {
  if (MayDeleteGLNames()) {
    vertexArrays.Release([](GLuint vao) { glDeleteVertexArrays(1, &vao); });
    if (vbo) glDeleteBuffers(1, &vbo);
  } else {
    vertexArrays.Forget();
  }
  vbo = 0;
}

}  // namespace ffglex
