#pragma once
// Which 16 x 16 pixel tiles of the main pass provably come out transparent
// black: where the mask the main program reads is empty at every pixel and
// nothing of the framework's wrapper draws outside the body. An effect whose
// undecorated pixels are transparent wherever its mask is empty (Bloomvale)
// leaves those tiles to a clear instead of running its program there.
//
// Two small passes per frame: the frame input reduced to blocks of 16 x 16
// texels (largest and smallest alpha, largest luma), then per tile the blocks
// every lookup of the tile's pixels can blend, widened by the most the inertia
// moves a lookup. With the person mask, the blocks are the person mask's
// (largest value): a tile whose lookups all meet a person mask of 0 is quiet.
#include <GL/glew.h>

#include "fields/FrameFields.h"
#include "gpu/LazyProgram.h"
#include "gpu/Stage.h"
#include "gpu/StripPass.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "shaders/Shaders.h"

// Whether, and how, a frame may have quiet tiles (decided by the frame plan).
struct QuietTilesRule {
  bool on = false;
  bool lumaKeyed = false;  // the mask is the luma key; else the input's alpha
  bool personMasked = false;  // the mask is the person mask (FrameFields::personMask)
  float lumaBelow = 0.0f;  // luma key: opaque texels at most this bright are empty
  float reach = 0.0f;      // the most the inertia moves a mask lookup, visible-picture uv each way
};

class QuietTiles : public Stage {
 public:
  static constexpr int kTileSize = 16;
  static constexpr int kBlockSize = 16;

  QuietTiles();

  // For a main pass of width x height pixels: a texture with one texel per
  // tile (tile (i, j) at texel (i, j)), r 0 where the tile is quiet and 1
  // where it may show anything; 0 (every tile shown) when the rule is off or
  // a target cannot be made.
  GLuint Run(const QuietTilesRule& rule, const fields::FrameFields& fields, int width, int height,
             const ffglex::FFGLScreenQuad& quad);
  void Release() override;

 private:
  LazyProgram blocksProgram{shaders::kQuietBlocksFS};
  LazyProgram personBlocksProgram;  // the same over the person mask's r
  LazyProgram tilesProgram{shaders::kQuietTilesFS};
  ffglex::FFGLFBO blocks, tiles;
  StripPass blockStrips;  // the blocks, a texel each, gather 256 texels apiece
};
