#pragma once
// Draws `count` points in one non-instanced draw with no vertex attributes:
// the vertex shader places point gl_VertexID itself (a tile of a grid, say).
// llvmpipe runs the whole vertex stage once per instance of an instanced
// draw, a fixed cost of some quarter microsecond each, so one point per
// instance made 8160 tile points cost 2 ms where one draw of them costs a
// fraction of that. A core context draws only with a vertex array bound;
// this one has no arrays enabled, and vertex arrays are not shared between
// contexts, so there is one per context.
#include <GL/glew.h>

#include "kit/ffglex/ContextNames.h"

class PointDraw {
 public:
  PointDraw() = default;
  PointDraw(const PointDraw&) = delete;
  PointDraw& operator=(const PointDraw&) = delete;

  // With whatever program and target are bound; leaves no vertex array
  // bound. Draws nothing when no vertex array can be made.
  void Draw(GLsizei count);
  void Release();

 private:
  ffglex::ContextNames vertexArrays;
};
