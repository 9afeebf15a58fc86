#pragma once
// Draws many small primitives (tile points, tile quads) in one
// non-instanced draw with no vertex attributes: the vertex shader places
// vertex gl_VertexID itself. llvmpipe runs the whole vertex stage once per
// instance of an instanced draw, a fixed cost of some quarter microsecond
// each, so one tile per instance made 8160 tiles cost 2 ms where one draw of
// them costs a fraction of that. A core context draws only with a vertex
// array bound; this one has no arrays enabled, and vertex arrays are not
// shared between contexts, so there is one per context.
#include <GL/glew.h>

#include "kit/ffglex/ContextNames.h"

class VertexlessDraw {
 public:
  VertexlessDraw() = default;
  VertexlessDraw(const VertexlessDraw&) = delete;
  VertexlessDraw& operator=(const VertexlessDraw&) = delete;

  // `count` vertices of `mode` (GL_POINTS, GL_TRIANGLES) with whatever
  // program and target are bound; leaves no vertex array bound. Draws
  // nothing when no vertex array can be made.
  void Draw(GLenum mode, GLsizei count);
  void Release();

 private:
  ffglex::ContextNames vertexArrays;
};
