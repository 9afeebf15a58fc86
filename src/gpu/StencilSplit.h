#pragma once
// Draws a full-target pass in two parts, for a SIMD rasteriser (llvmpipe)
// that runs every branch of a shader for its whole pixel group: a mark draw
// puts 1 in a stencil where the first part's program must run, the first
// part draws there and the second everywhere else (the early stencil test
// keeps each program off the other's pixels), each part running only the code
// its pixels need. The parts draw into a target with a stencil (a host's
// framebuffer has none) from the per-context pool: its content lives only
// within the draw, so instances of one size share it. One copy then hands
// the result, unchanged, to the destination. The target is
// 8-bit for 8-bit destinations (the copy then stores exactly what one draw
// would have stored) and float otherwise.
#include <functional>

#include "gpu/FrameView.h"
#include "gpu/LazyProgram.h"
#include "gpu/RemakeOnChange.h"
#include "gpu/TargetPool.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "shaders/Shaders.h"

class StencilSplit {
 public:
  StencilSplit() = default;
  StencilSplit(const StencilSplit&) = delete;
  StencilSplit& operator=(const StencilSplit&) = delete;

  // Before the pass binds anything: makes the target width x height in
  // `format` (GL_RGBA8 or GL_RGBA32F). A size that could not be made is not
  // tried again until the size, the format or a Release changes that.
  bool Ensure(int width, int height, GLenum format);
  void Release();

  // Whether the split can draw into `destination` now: the target fits its
  // viewport. (Blending or a scissor would make two draws and a copy differ
  // from one draw: the host-state guard turns both off at every entry.)
  bool CanDraw(const DrawDestination& destination) const;

  // Each part binds its program (and sets what it needs) before its draw.
  struct Parts {
    std::function<void()> mark;    // discards where the second part must draw
    std::function<void()> marked;  // the first part
    std::function<void()> rest;    // the second part
  };
  // Draws the mark, both parts and the copy into `destination`; ends with no
  // program bound, texture unit 0 active and the destination bound.
  void Draw(const ffglex::FFGLScreenQuad& quad, const Parts& parts, const DrawDestination& destination);

 private:
  LazyProgram copyProgram{shaders::kSplitCopyFS};
  target_pool::Slot target;
  RemakeOnChange shape;
};
