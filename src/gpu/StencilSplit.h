#pragma once
// Draws a full-target pass in parts, for a SIMD rasteriser (llvmpipe) that
// runs every branch of a shader for its whole pixel group. The target is cut
// into 16 x 16 pixel tiles of three kinds, given by two tile tables: marked
// tiles, which the first part's program draws; the other shown tiles, which
// the second part's draws; and quiet tiles, which the caller knows come out
// transparent black, and which no program runs on. Tile points put 1 in a
// stencil on shown tiles (a clear does when every tile is shown) and 2 on
// marked ones; each part draws one
// full-target quad under the early stencil test (so its pixels get exactly
// the values one full draw gives them), each running only the code its pixels
// need. The parts draw into a target with a stencil (a host's framebuffer has
// none) from the per-context pool: its content lives only within the draw,
// so instances of one size share it. Then the destination's viewport is
// cleared (when there are quiet tiles) and the shown and marked tiles are
// copied into it, unchanged. The target is 8-bit for 8-bit destinations (the
// copy then stores exactly what one draw would have stored) and float
// otherwise.
#include <functional>

#include "gpu/FrameView.h"
#include "gpu/LazyProgram.h"
#include "gpu/VertexlessDraw.h"
#include "gpu/RemakeOnChange.h"
#include "gpu/TargetPool.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "shaders/Shaders.h"

class StencilSplit {
 public:
  static constexpr int kTileSize = 16;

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

  // A tile table: tile (i, j)'s flag (set above 0.5) is in `channel` of
  // texel (i x texelsPerTile, j).
  struct TileTable {
    GLuint texture = 0;
    int texelsPerTile = 1;
    int channel = 0;
  };
  struct Parts {
    TileTable shownTiles;   // tiles that may show anything; texture 0: every tile
    TileTable markedTiles;  // tiles the first part draws (shown or not)
    std::function<void()> useMarkedProgram;  // binds the first part's program and sets what it needs
    std::function<void()> useRestProgram;    // ... the second part's
  };
  // Draws the marks, both parts and the copy into `destination`; ends with no
  // program bound, texture unit 0 active and the destination bound.
  void Draw(const ffglex::FFGLScreenQuad& quad, const Parts& parts, const DrawDestination& destination);

 private:
  // Tile points over a viewport of `made`'s size, of the shown
  // tiles, the marked ones or both.
  void DrawTiles(ffglex::FFGLShader& program, bool shown, bool marked);

  LazyProgram markProgram{shaders::kTilePointsVS, shaders::kTileMarkFS};
  LazyProgram copyProgram{shaders::kTilePointsVS, shaders::kSplitCopyFS};
  LazyProgram fullCopyProgram{shaders::kSplitCopyFS};  // every tile shown: one quad is cheaper
  VertexlessDraw tilePoints;
  target_pool::Slot target;
  RemakeOnChange shape;
};
