/*
 * Works out on the GPU which flower heads can reach which screen tiles, so that the main program
 * need not search for them at each pixel. Run sizes a two-layer cell grid and a tile grid on the
 * CPU, makes targets to match, and draws four passes: cell table, reach, tile summary, tile lists.
 * Each later pass reads targets written before it, so their order is fixed. AddMainUniforms and
 * Bind then hand the outcome to the main program. The ready flag, set only at the end of a
 * complete Run, decides whether Bind offers the tables or nothing.
 */
#include "effects/bloomvale/FlowerCells.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gpu/Pass.h"
#include "kit/HostLog.h"
#include "gpu/ProgramCache.h"
#include "shaders/Shaders.h"

namespace bloomvale {

// NaN needs its own case because std::clamp would pass it on, and MakeFlowerGrid divides by a
// multiple of the result. The infinities go to the nearer limit.
float HeldFlowerSize(float flowerSize) {
  if (!std::isfinite(flowerSize)) return std::isnan(flowerSize) ? kDefaultFlowerSize
                                                                 : (flowerSize > 0 ? kMaxFlowerSize : kMinFlowerSize);
  return std::clamp(flowerSize, kMinFlowerSize, kMaxFlowerSize);
}

// Zero, negative, infinite and NaN aspects count as square.
float HeldAspect(float aspect) {
  return std::isfinite(aspect) && aspect > 0.0f ? std::clamp(aspect, kMinAspect, kMaxAspect) : 1.0f;
}

FlowerGrid MakeFlowerGrid(float heldFlowerSize, float aspect) {
  FlowerGrid grid;
  const float width = HeldAspect(aspect);
  for (int layer = 0; layer < 2; ++layer) {
    // As the shader computes it: Flower_Size x 2, x 0.66 for layer 1.
    const float cell = heldFlowerSize * 2.0f * (layer == 0 ? 1.0f : 0.66f);
    grid.cellSize[layer] = cell;
    grid.originX[layer] = -kCellMargin;
    grid.originY[layer] = -kCellMargin;
    // The 1 covers the cell cut by the far edge, and the margin is added on both sides because
    // heads reach beyond their own cell. Held size 0.15 and width 1 give layer 0 cells of 0.3, so
    // floor(3.33) + 1 = 4 columns plus the two margins; layer 1 cells are 0.198 wide and need 6.
    grid.columns[layer] = static_cast<int>(std::floor(width / cell)) + 1 + 2 * kCellMargin;
    grid.rows[layer] = static_cast<int>(std::floor(1.0f / cell)) + 1 + 2 * kCellMargin;
  }
  grid.bandColumns = grid.columns[1];  // layer 1 is the wider
  grid.bands = 1;
  return grid;
}

// Cuts a table that is too wide into bands of columns stacked on top of each other. With 20
// columns and maxSize 16, a band holds 8 columns and 3 bands are needed. The grid is changed even
// when the result is false, so the caller must then discard it, as Run does.
bool FoldFlowerTable(FlowerGrid& grid, int maxSize) {
  const int widest = grid.columns[1];
  grid.bandColumns = std::max(1, std::min(widest, maxSize / 2));
  grid.bands = (widest + grid.bandColumns - 1) / grid.bandColumns;
  // Computed in 64 bits so that a huge grid fails the limits below instead of overflowing int.
  const long long texelsHigh = static_cast<long long>(grid.bands) * grid.BandRows();
  const long long entries = texelsHigh * grid.bandColumns;
  return grid.TableWidth() <= maxSize && texelsHigh <= maxSize && entries <= (1LL << 24);
}

TileGrid MakeTileGrid(int width, int height, float aspect, const FlowerGrid& grid, int maxWidth) {
  TileGrid tiles;
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Rounds up: one pixel beyond a whole number of tiles adds a tile, which the target covers only
  // in part.
  tiles.columns = (width + kTileSize - 1) / kTileSize;
  tiles.rows = (height + kTileSize - 1) / kTileSize;
  // A tile is `span` cells wide. A head reaches 0.98 cells from a centre that
  // lies 0.15 to 0.85 into its cell, so the cells whose heads can reach it
  // have indexes in a range span + 2 x 0.98 + 0.7 long: floor(span + 1.66) + 2
  // of them per axis. Across, a pixel is aspect / width P units (the main
  // pass's aspect need not be its own), up, 1 / height.
  const float tileAcross = static_cast<float>(kTileSize) * HeldAspect(aspect) / static_cast<float>(width);
  const float tileUp = static_cast<float>(kTileSize) / static_cast<float>(height);
  int slots = 2;
  for (int layer = 0; layer < 2; ++layer) {
    // With cells of 0.3 and a tile side of 0.15, floor(0.5 + 1.66) + 2 = 4 cells. The cap of 1e4
    // keeps the conversion to int in range when a tile is vastly larger than a cell.
    auto perAxis = [&](float tileSide) {
      return static_cast<int>(std::floor(std::min(tileSide / grid.cellSize[layer], 1e4f) + 1.66f)) + 2;
    };
    slots += perAxis(tileAcross) * perAxis(tileUp);
  }
  // Adds half as much again as a reserve. If both layers need 4 x 4 cells, 2 + 16 + 16 = 34 slots
  // become 51, which take 13 texels at four slots each.
  slots += slots / 2;
  const int wanted = (slots + 3) / 4;
  // The lists of a tile row lie side by side in one texture row, so columns times texels has to
  // stay within maxWidth. With 120 columns and a maxWidth of 1024 a tile gets 8 texels; if it
  // wanted 13, its list is cut short.
  tiles.texels = std::max(1, std::min(wanted, maxWidth / std::max(tiles.columns, 1)));
  tiles.cutShort = tiles.texels < wanted;
  return tiles;
}

// Stops at the first program that fails, leaving the later ones unbuilt. Run checks the four again
// before it draws.
bool FlowerCells::Init(const ffglex::ShaderText& vertexShader, const ffglex::ShaderText& cellsProgramText,
                       const ffglex::ShaderText& summaryProgramText, const ffglex::ShaderText& tilesProgramText) {
  return program_cache::Build(cellsProgram, vertexShader, "", cellsProgramText) &&
         program_cache::Build(reachProgram, shaders::kQuadVS, "", shaders::kBloomvaleReachFS) &&
         program_cache::Build(summaryProgram, vertexShader, "", summaryProgramText) &&
         program_cache::Build(tilesProgram, vertexShader, "", tilesProgramText);
}

void FlowerCells::Release() {
  program_cache::Release(cellsProgram);
  program_cache::Release(reachProgram);
  program_cache::Release(summaryProgram);
  program_cache::Release(tilesProgram);
  cellTable.Release();
  reachTarget.Release();
  tileSummary.Release();
  summaryStrips.Release();
  tileLists.Release();
  grid = {};
  tiles = {};
  ready = false;
  // Clearing these flags lets each host message appear once more after the next Init.
  toldCutShort = false;
  toldNoTable = false;
}

bool FlowerCells::Resize(const FlowerGrid& wanted, const TileGrid& wantedTiles) {
  // Targets are made again only when a size changes, never per frame.
  const auto tableWidth = static_cast<GLuint>(wanted.TableWidth());
  const auto tableHeight = static_cast<GLuint>(wanted.TableHeight());
  if (!cellTable.Exists() || cellTable.GetWidth() != tableWidth || cellTable.GetHeight() != tableHeight) {
    cellTable.Release();
    if (!cellTable.Initialise(tableWidth, tableHeight, GL_RGBA32F, "main: flower cell table")) return false;
  }
  // This target's size never changes, so checking that it exists is enough.
  if (!reachTarget.Exists() && !reachTarget.Initialise(2, 1, GL_RGBA32F, "main: flower reach")) return false;
  const auto tilesAcross = static_cast<GLuint>(wantedTiles.columns);
  const auto tilesUp = static_cast<GLuint>(wantedTiles.rows);
  if (!tileSummary.Exists() || tileSummary.GetWidth() != tilesAcross || tileSummary.GetHeight() != tilesUp) {
    tileSummary.Release();
    if (!tileSummary.Initialise(tilesAcross, tilesUp, GL_RGBA32F, "main: flower tile summary")) return false;
  }
  const auto listWidth = static_cast<GLuint>(wantedTiles.columns * wantedTiles.texels);
  const auto listHeight = static_cast<GLuint>(wantedTiles.rows);
  if (!tileLists.Exists() || tileLists.GetWidth() != listWidth || tileLists.GetHeight() != listHeight) {
    tileLists.Release();
    if (!tileLists.Initialise(listWidth, listHeight, GL_RGBA32F, "main: flower tile lists")) return false;
  }
  // The grids are taken over only once the targets all exist, so after a failure the members still
  // hold the last complete sizes.
  grid = wanted;
  tiles = wantedTiles;
  return true;
}

bool FlowerCells::Run(const FXBase::MainPassSetup& setup, float flowerSize, const ffglex::FFGLScreenQuad& quad) {
  // Cleared first, so that whichever early return is taken, Bind offers no tables from an earlier
  // frame.
  ready = false;
  // Stored before the checks because AddMainUniforms sends it even when this call fails.
  heldFlowerSize = HeldFlowerSize(flowerSize);
  if (!cellsProgram.IsReady() || !reachProgram.IsReady() || !summaryProgram.IsReady() || !tilesProgram.IsReady())
    return false;
  const float aspect = setup.resolutionX / std::max(setup.resolutionY, 1.0f);
  const float held = heldFlowerSize;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  FlowerGrid wantedGrid = MakeFlowerGrid(held, aspect);
  if (!FoldFlowerTable(wantedGrid, maxSize)) {
    if (!toldNoTable)
      FFGLLog::LogToHost("Bloomvale: at " + std::to_string(setup.width) + " x " + std::to_string(setup.height) +
                         " pixels the flower table does not fit a texture even folded: no flower heads.");
    toldNoTable = true;
    return false;
  }
  if (!Resize(wantedGrid, MakeTileGrid(setup.width, setup.height, aspect, wantedGrid, maxSize))) return false;
  if (tiles.cutShort && !toldCutShort) {
    // Lists as long as the worst case would be wider than a texture can be.
    FFGLLog::LogToHost("Bloomvale: at " + std::to_string(setup.width) + " x " + std::to_string(setup.height) +
                       " pixels a tile's list of flower heads has less room than the most heads a tile can "
                       "meet; where a tile meets more, some heads are left out.");
    toldCutShort = true;
  }
  targetWidth = setup.width;
  targetHeight = setup.height;

  // The cell and tile passes see what the main program sees.
  auto sendMainView = [&](ffglex::FFGLShader& p) {
    setup.kitUniforms->Apply(p);
    p.Set("resolution", setup.resolutionX, setup.resolutionY);
    p.Set("maxUV", setup.fields.maxU, setup.fields.maxV);
    p.Set("fieldTexel", setup.fields.fieldTexelX, setup.fields.fieldTexelY);
    // The shader derives its cell sizes from this value, so it must be the held size the grid was
    // made from. The raw parameter could give cells that do not match the rows and columns sent
    // below.
    p.Set("bvFlowerSize", held);
    p.SetInt("bvLayerRows", grid.rows[0], grid.rows[1]);
    p.SetInt("bvLayerColumns", grid.columns[0], grid.columns[1]);
    p.SetInt("bvTableBand", grid.bandColumns, grid.BandRows());
    p.SetInt("bvCellOrigin", grid.originX[0], grid.originY[0], grid.originX[1], grid.originY[1]);
  };
  RunPass(cellsProgram, cellTable, quad, {{"maskField", 1, setup.fields.maskField}, {"physField", 5, setup.fields.physField}},
          sendMainView);
  RunPass(reachProgram, reachTarget, quad, {{"cells", 0, cellTable.GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            p.SetInt("layerRows", grid.rows[0], grid.rows[1]);
            p.SetInt("layerColumns", grid.columns[0], grid.columns[1]);
            p.SetInt("tableBand", grid.bandColumns, grid.BandRows());
          });
  auto sendTileView = [&](ffglex::FFGLShader& p) {
    sendMainView(p);
    p.Set("bvTargetSize", static_cast<float>(setup.width), static_cast<float>(setup.height));
    p.SetInt("bvTileTexels", tiles.texels);
  };
  summaryStrips.Run(summaryProgram, tileSummary, quad,
                    {{"maskField", 1, setup.fields.maskField},
                     {"physField", 5, setup.fields.physField},
                     {"bvCells", 2, cellTable.GetTextureHandle()},
                     {"bvReach", 3, reachTarget.GetTextureHandle()}},
                    sendTileView);
  // Comes last because it reads the summary as well as the cell table and reach.
  RunPass(tilesProgram, tileLists, quad,
          {{"maskField", 1, setup.fields.maskField},
           {"physField", 5, setup.fields.physField},
           {"bvCells", 2, cellTable.GetTextureHandle()},
           {"bvReach", 3, reachTarget.GetTextureHandle()},
           {"bvTileSummary", 7, tileSummary.GetTextureHandle()}},
          sendTileView);
  ready = true;
  return true;
}

// Valid after a failed Run too: before the first successful Resize the tile numbers are zero, and
// the lower limit of 1 keeps zero sizes from the shader. The two sampler units must be those that
// Bind fills.
void FlowerCells::AddMainUniforms(ffglex::UniformValues& uniforms) const {
  uniforms.SetInt("bvCells", static_cast<int>(kCellsUnit));
  uniforms.SetInt("bvTiles", static_cast<int>(kTilesUnit));
  uniforms.Set("bvFlowerSize", heldFlowerSize);
  uniforms.SetInt("bvTableColumns", grid.bandColumns);
  uniforms.SetInt("bvTileTexels", std::max(tiles.texels, 1));
  uniforms.SetInt("bvTileGrid", std::max(tiles.columns, 1), std::max(tiles.rows, 1));
  uniforms.Set("bvTargetSize", static_cast<float>(targetWidth), static_cast<float>(targetHeight));
}

void FlowerCells::Bind() const {
  // Without tables (a target could not be made) the lists read as empty:
  // an empty tile list texture is bound as 0, which reads zero heads.
  glActiveTexture(GL_TEXTURE0 + kCellsUnit);
  glBindTexture(GL_TEXTURE_2D, ready ? cellTable.GetTextureHandle() : 0);
  glActiveTexture(GL_TEXTURE0 + kTilesUnit);
  glBindTexture(GL_TEXTURE_2D, ready ? tileLists.GetTextureHandle() : 0);
  glActiveTexture(GL_TEXTURE0);
}

// Empties both units so that later draws do not sample these textures or write to one that is
// still bound, and leaves unit 0 active as Bind does.
void FlowerCells::Unbind() const {
  for (const GLuint unit : {kCellsUnit, kTilesUnit}) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace bloomvale
