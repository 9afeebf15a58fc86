#pragma once
// The person mask's coarse grid (person_occupancy_fs.glsl) brought back to
// the CPU for the tracker without stalling the frame: each frame's grid is
// read into a pixel buffer of a small ring, fenced, and taken once the GPU
// has written it, usually at the next frame. A frame whose grid is not
// there yet leaves the tracker as it was. With `wait` (tools and tests that
// want each frame's tracking to follow the frame before it exactly) the
// grid is waited for instead.
#include <GL/glew.h>

#include "gpu/LazyProgram.h"
#include "gpu/RemakeOnChange.h"
#include "gpu/Stage.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/track/Tracker.h"

namespace person {

class OccupancyReadback : public Stage {
 public:
  static constexpr int kBlock = 5;  // mask texels per grid cell, each way
  static constexpr int kRing = 3;

  OccupancyReadback();
  ~OccupancyReadback() override;

  // Draws the grid of `mask` (maskW x maskH) and starts its read. False when
  // a program, the target or a buffer cannot be made (nothing is read then).
  bool Run(GLuint mask, int maskW, int maskH, const ffglex::FFGLScreenQuad& quad);
  // The oldest grid the GPU has finished, into `grid` (row 0 the picture's
  // top); false when none is ready (with `wait`: waits up to a second).
  bool Take(OccupancyGrid& grid, bool wait);
  // Forgets the reads under way (their grids belong to crops no longer in use).
  void Drop();

  void Release() override;

 private:
  struct Read {
    GLuint buffer = 0;
    GLsync fence = nullptr;
    int width = 0, height = 0;
  };
  LazyProgram program;
  ffglex::FFGLFBO target;
  RemakeOnChange targetShape;
  Read ring[kRing];
  int next = 0;     // the slot the next Run writes
  int pending = 0;  // reads under way, the oldest at next - pending
};

}  // namespace person
