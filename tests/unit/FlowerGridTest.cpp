// The sizes of Bloomvale's flower tables and tile lists, worked out on the CPU.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects/bloomvale/FlowerCells.h"

namespace {

using namespace bloomvale;

TEST(FlowerGrid, FlowerSizeIsHeldWithinItsRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float given, held;
  } cases[] = {{0.05f, 0.05f},  {0.015f, 0.015f}, {0.2f, 0.2f}, {0.0f, 0.015f}, {-1.0f, 0.015f},
               {9.0f, 0.2f},    {inf, 0.2f},      {-inf, 0.015f},
               {std::numeric_limits<float>::quiet_NaN(), 0.034f}};
  for (const auto& c : cases) EXPECT_EQ(HeldFlowerSize(c.given), c.held) << c.given;
}

TEST(FlowerGrid, TablesCoverThePictureWithFourCellsToSpare) {
  const float aspects[] = {16.0f / 9.0f, 1.0f, 9.0f / 16.0f, 4.0f};
  const float sizes[] = {0.015f, 0.034f, 0.2f};
  for (const float aspect : aspects)
    for (const float size : sizes) {
      const FlowerGrid grid = MakeFlowerGrid(size, aspect);
      for (int layer = 0; layer < 2; ++layer) {
        const float cell = grid.cellSize[layer];
        EXPECT_FLOAT_EQ(cell, size * 2.0f * (layer == 0 ? 1.0f : 0.66f));
        // Cells -4 .. last picture cell + 4 in both directions.
        EXPECT_EQ(grid.originX[layer], -4);
        EXPECT_EQ(grid.originY[layer], -4);
        EXPECT_EQ(grid.originX[layer] + grid.columns[layer] - 1, static_cast<int>(std::floor(aspect / cell)) + 4);
        EXPECT_EQ(grid.originY[layer] + grid.rows[layer] - 1, static_cast<int>(std::floor(1.0f / cell)) + 4);
      }
      EXPECT_GE(grid.columns[1], grid.columns[0]);
      EXPECT_EQ(grid.TableWidth(), 2 * grid.columns[1]);
      EXPECT_EQ(grid.TableHeight(), grid.rows[0] + grid.rows[1]);
    }
  // The smallest flowers at 16:9: 90 x 51 cells of layer 1 cover the picture.
  const FlowerGrid smallest = MakeFlowerGrid(0.015f, 16.0f / 9.0f);
  EXPECT_EQ(smallest.columns[1], 90 + 8);
  EXPECT_EQ(smallest.rows[1], 51 + 8);
}

TEST(FlowerGrid, TablesTooWideForATextureAreFoldedIntoBands) {
  const struct {
    const char* what;
    float aspect, flowerSize;
    int maxSize;
    bool fits;
    int bandColumns, bands;
  } cases[] = {
      {"16:9 stays one band", 16.0f / 9.0f, 0.015f, 16384, true, 98, 1},
      {"170:1 at the smallest flowers: two bands", 170.0f, 0.015f, 16384, true, 8192, 2},
      {"4:1 on a 256-texel limit: two bands", 4.0f, 0.015f, 256, true, 128, 2},
      {"1000:1 on a small GL limit does not fit", 1000.0f, 0.015f, 1024, false, 512, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlowerGrid grid = MakeFlowerGrid(c.flowerSize, c.aspect);
    EXPECT_EQ(FoldFlowerTable(grid, c.maxSize), c.fits);
    EXPECT_EQ(grid.bandColumns, c.bandColumns);
    EXPECT_EQ(grid.bands, c.bands);
    EXPECT_GE(grid.bands * grid.bandColumns, grid.columns[1]) << "every cell has a place";
    EXPECT_LT((grid.bands - 1) * grid.bandColumns, grid.columns[1]) << "no band is empty";
    if (c.fits) {
      EXPECT_LE(grid.TableWidth(), c.maxSize);
      EXPECT_LE(grid.TableHeight(), c.maxSize);
      EXPECT_EQ(grid.TableHeight(), grid.bands * (grid.rows[0] + grid.rows[1]));
    }
  }
}

TEST(FlowerGrid, TileListsHaveRoomForEveryHeadThatCanReachATile) {
  const struct {
    int width, height;
    float aspect, flowerSize;
    int columns, rows, texels;
  } cases[] = {
      // 16 x 16 tiles; a cell's index range for a tile is span + 2.66 cells
      // long: 3 x 3 cells per layer reach a tile much smaller than a cell,
      // 2 + 9 + 9 slots and half as many again, in texels of four.
      {1920, 1080, 16.0f / 9.0f, 0.034f, 120, 68, 8},
      // 2 + 9 + 16 slots, and half again: 40.
      {1280, 720, 16.0f / 9.0f, 0.034f, 80, 45, 10},
      // A main pass narrower than the host's aspect has wider tiles in P units.
      {960, 1080, 16.0f / 9.0f, 0.034f, 60, 68, 10},
      // Small pictures have cells smaller than a tile: longer lists.
      {320, 180, 16.0f / 9.0f, 0.015f, 20, 12, 39},
      {17, 16, 17.0f / 16.0f, 0.034f, 2, 1, 357},
  };
  for (const auto& c : cases) {
    const FlowerGrid grid = MakeFlowerGrid(c.flowerSize, c.aspect);
    const TileGrid tiles = MakeTileGrid(c.width, c.height, c.aspect, grid, 16384);
    EXPECT_EQ(tiles.columns, c.columns) << c.width << "x" << c.height;
    EXPECT_EQ(tiles.rows, c.rows) << c.width << "x" << c.height;
    EXPECT_EQ(tiles.texels, c.texels) << c.width << "x" << c.height;
    EXPECT_FALSE(tiles.cutShort) << c.width << "x" << c.height;
  }
  // No wider than the GL allows: a wide strip gets shorter lists.
  const FlowerGrid strip = MakeFlowerGrid(0.015f, 4096.0f / 8.0f);
  const TileGrid tiles = MakeTileGrid(4096, 8, 4096.0f / 8.0f, strip, 16384);
  EXPECT_EQ(tiles.columns, 256);
  EXPECT_LE(tiles.columns * tiles.texels, 16384);
  EXPECT_GE(tiles.texels, 1);
  EXPECT_TRUE(tiles.cutShort);
}

}  // namespace
