/*
 * Draws points without vertex attributes through a vertex array that is made at the first draw in
 * a context and reused by later ones.
 */
#include "gpu/PointDraw.h"

#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/ScopedBindings.h"

void PointDraw::Draw(GLsizei count) {
  if (count <= 0) return;
  const GLuint vao = vertexArrays.GetOrMake([] {
    GLuint made = 0;
    glGenVertexArrays(1, &made);
    return made;
  });
  if (!vao) return;
  ffglex::ScopedVAOBinding bind(vao);
  glDrawArrays(GL_POINTS, 0, count);
}

void PointDraw::Release() {
  // Where GL names may not be deleted, the stored ones are only forgotten.
  if (ffglex::MayDeleteGLNames())
    vertexArrays.Release([](GLuint vao) { glDeleteVertexArrays(1, &vao); });
  else
    vertexArrays.Forget();
}
