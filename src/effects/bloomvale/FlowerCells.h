#pragma once
// The flower tables of one Bloomvale instance, rebuilt every frame before the
// main pass: every cell of both flower grids worked out once (centre moved
// with the body, radius, rotation, look), how far the body moved any of them,
// and per 16 x 16 pixel tile of the main pass how many heads reach into it
// and whether anything is drawn there (the summary), then the cells whose
// heads reach into it (the lists). The main pass then visits only
// those cells, so heads are whole wherever the body flings them; tiles with
// no decoration at all can be drawn without the decoration code.
#include <string>

#include "framework/FXBase.h"
#include "gpu/StripPass.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "gpu/TextureUnits.h"
#include "kit/ffglex/FFGLShader.h"
#include "kit/ffglex/UniformValues.h"

namespace bloomvale {

constexpr int kTileSize = 16;    // pixels per tile side (BV_TILE_SIZE)
constexpr int kCellMargin = 4;   // cells kept beyond each side of the picture
constexpr float kDefaultFlowerSize = 0.034f;
constexpr float kMinFlowerSize = 0.015f;
constexpr float kMaxFlowerSize = 0.2f;

// "Flower_Size" held within its range (the default for NaN).
float HeldFlowerSize(float flowerSize);

// The picture's width in P units (its aspect), held where the tables stay
// countable (1 for NaN or a non-positive aspect).
constexpr float kMinAspect = 1e-3f;
constexpr float kMaxAspect = 1e3f;
float HeldAspect(float aspect);

// The two flower grids over a picture `aspect` P units wide and 1 high, with
// kCellMargin cells to spare on every side: heads of cells beyond the picture
// (the fields hold their edge values there) can be moved into it.
// The table holds two texels per cell, layer 0's rows first. A table wider
// than a texture can be (very wide pictures at small flower sizes) is folded
// into bands: cell column c of a table row lies in band c / bandColumns, at
// texel column 2 x (c % bandColumns), and band b's rows follow band b - 1's.
// Unfolded (the usual case) there is one band of columns[1] columns.
struct FlowerGrid {
  float cellSize[2] = {0, 0};  // P units
  int originX[2] = {0, 0}, originY[2] = {0, 0};  // id of each layer's first cell
  int columns[2] = {0, 0}, rows[2] = {0, 0};
  int bandColumns = 0;  // cells per band row
  int bands = 1;
  int BandRows() const { return rows[0] + rows[1]; }
  int TableWidth() const { return 2 * bandColumns; }
  int TableHeight() const { return bands * BandRows(); }
};
FlowerGrid MakeFlowerGrid(float heldFlowerSize, float aspect);
// Folds the table into bands no wider than `maxSize` texels; false when even
// folded it would not fit a maxSize x maxSize texture (or its cell entries
// would pass the 2^24 a float holds exactly).
bool FoldFlowerTable(FlowerGrid& grid, int maxSize);

// The tiles of a main pass of width x height pixels whose P space is
// `aspect` wide, and the texels each tile's list takes: room for the head
// count, the decorated flag and every cell whose head can reach a tile of a
// still body, and half as many again for heads the body's motion crowds
// together; no wider in all than `maxWidth` texels (lists of degenerate
// pictures, a few pixels high, are cut short there).
struct TileGrid {
  int columns = 0, rows = 0;
  int texels = 0;
  bool cutShort = false;  // the lists have less room than the most heads a tile can meet
};
TileGrid MakeTileGrid(int width, int height, float aspect, const FlowerGrid& grid, int maxWidth);

class FlowerCells {
 public:
  // Builds the programs; the cell and tile programs are complete fragment
  // programs built like the main program, with its uniforms.
  bool Init(const ffglex::ShaderText& vertexShader, const ffglex::ShaderText& cellsProgramText,
            const ffglex::ShaderText& summaryProgramText, const ffglex::ShaderText& tilesProgramText);
  void Release();

  // Runs the four passes for this frame's main pass; the cell and tile
  // programs get the standard and parameter uniforms the main program gets
  // (setup.kitUniforms). False (no heads this frame) when a target cannot be made.
  bool Run(const FXBase::MainPassSetup& setup, float flowerSize, const ffglex::FFGLScreenQuad& quad);

  // The main program's uniforms for the tables, and the tables bound on
  // their units (and unbound).
  void AddMainUniforms(ffglex::UniformValues& uniforms) const;
  void Bind() const;
  void Unbind() const;
  static constexpr GLuint kCellsUnit = texture_units::kEffectA;
  static constexpr GLuint kTilesUnit = texture_units::kEffectB;
  int TileTexels() const { return tiles.texels; }
  GLuint TileLists() const { return ready ? tileLists.GetTextureHandle() : 0; }


 private:
  bool Resize(const FlowerGrid& grid, const TileGrid& tiles);

  ffglex::FFGLShader cellsProgram, reachProgram, summaryProgram, tilesProgram;
  ffglex::FFGLFBO cellTable, reachTarget, tileSummary, tileLists;
  StripPass summaryStrips;  // the summary, a texel per tile, searches a lot per texel
  FlowerGrid grid;
  TileGrid tiles;
  int targetWidth = 0, targetHeight = 0;
  float heldFlowerSize = kDefaultFlowerSize;
  bool ready = false;
  bool toldCutShort = false;  // the host log heard once that this output's lists are cut short
  bool toldNoTable = false;   // ... or that its flower table does not fit at all
};

}  // namespace bloomvale
