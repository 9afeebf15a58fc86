/*
 * Issues a draw without vertex attributes, using a vertex array made at first need in each context
 * and reused afterwards. Release deletes those arrays where GL names may be deleted, and otherwise
 * only forgets them.
 */
#include "gpu/VertexlessDraw.h"

#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"
#include "kit/ffglex/ScopedBindings.h"

void VertexlessDraw::Draw(GLenum mode, GLsizei count) {
  if (count <= 0) return;
  const GLuint vao = vertexArrays.GetOrMake([] {
    GLuint made = 0;
    glGenVertexArrays(1, &made);
    {
      ffglex::ScopedVAOBinding bind(made);  // an object once bound
      ffglex::debug_labels::Label(GL_VERTEX_ARRAY, made, "vertexless draws");
    }
    return made;
  });
  if (!vao) return;
  ffglex::ScopedVAOBinding bind(vao);

  glDrawArrays(mode, 0, count);
}

void VertexlessDraw::Release() {
  if (ffglex::MayDeleteGLNames())
    vertexArrays.Release([](GLuint vao) { glDeleteVertexArrays(1, &vao); });
  else
    vertexArrays.Forget();
}
