// The debris presets: which row a "Material" value picks, when debris runs,
// and the values all debris passes of a frame share.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "debris/DebrisMaterials.h"

namespace {

using namespace debris;

TEST(DebrisMaterials, TheOptionPicksARow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float option;
    int autoMaterial, row;
  } cases[] = {
      {0.0f, 2, -1},    // "None"
      {0.49f, 2, -1},   // rounds to "None"
      {nan, 2, -1},     // refused: no debris
      {1.0f, 2, 2},     // "Auto": the effect's row (Bloomvale: Leaf Paper)
      {1.0f, 12, 9},    // an automatic row beyond the table: Digital
      {1.0f, -3, 0},    // ... or before it: Fragment
      {-0.5f, 2, 2},    // rounds away from zero to -1, which is not "None": "Auto"
      {2.0f, 2, 0},     // "Fragment"
      {1.5f, 2, 0},     // rounds to 2
      {11.0f, 2, 9},    // "Digital"
      {12.0f, 2, 9},    // beyond the options: the last row
      {1e30f, 2, 9},
  };
  for (const auto& c : cases) EXPECT_EQ(MaterialRow(c.option, c.autoMaterial), c.row) << c.option;
}

TEST(DebrisMaterials, RunsOnlyWithAMaterialAndAnAmount) {
  EXPECT_FALSE(DebrisWanted(0.35f, 0.0f));    // the defaults: "None"
  EXPECT_FALSE(DebrisWanted(0.001f, 4.0f));   // at the threshold
  EXPECT_TRUE(DebrisWanted(0.0011f, 4.0f));
  EXPECT_TRUE(DebrisWanted(0.35f, 1.0f));     // "Auto"
  EXPECT_FALSE(DebrisWanted(std::numeric_limits<float>::quiet_NaN(), 4.0f));
}

TEST(DebrisMaterials, TheRowsTellTheMaterialsApart) {
  // Shapes in table order; Water and Viscous share the droplet.
  const int shapes[kMaterialCount] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
  for (int row = 0; row < kMaterialCount; ++row) EXPECT_EQ(kDebrisMaterials[row].mShape, shapes[row]) << row;
  // Only Light never collides; only Water and Viscous drip; only Digital is snapped to a grid.
  for (int row = 0; row < kMaterialCount; ++row) {
    EXPECT_EQ(kDebrisMaterials[row].mCollide == 0.0f, row == 6) << row;
    EXPECT_EQ(kDebrisMaterials[row].mDrip > 0.0f, row == 3 || row == 4) << row;
    EXPECT_EQ(kDebrisMaterials[row].mQuant > 0.5f, row == 9) << row;
    EXPECT_LT(kDebrisMaterials[row].mSizeMin, kDebrisMaterials[row].mSizeMax) << row;
  }
  // Gas Fire rises; Fragment floats (light gravity); Leaf Paper sinks slowly.
  EXPECT_LT(kDebrisMaterials[5].mG, 0.0f);
  EXPECT_LT(kDebrisMaterials[0].mG, 0.5f);
  EXPECT_NEAR(kDebrisMaterials[2].mG * kDebrisMaterials[2].mTau, 0.44f, 0.01f);
}

TEST(DebrisMaterials, TheClockSeedsEachFrameAndWraps) {
  DebrisClock clock;
  EXPECT_FLOAT_EQ(clock.Advance(1.0f / 60.0f), 1.61803f);
  EXPECT_EQ(clock.frames, 1u);
  EXPECT_FLOAT_EQ(clock.ptime, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(clock.Advance(1.0f / 60.0f), 2.0f * 0.61803f + 1.0f);
  // Every 9973rd debris frame starts the seed again at 1.
  clock.frames = 9972;
  EXPECT_FLOAT_EQ(clock.Advance(1.0f / 60.0f), 1.0f);
  EXPECT_FLOAT_EQ(clock.Advance(1.0f / 60.0f), 1.61803f);
  // Debris time wraps after 4096 s.
  clock.ptime = 4095.99f;
  clock.Advance(1.0f / 15.0f);
  EXPECT_NEAR(clock.ptime, 4095.99f + 1.0f / 15.0f - 4096.0f, 1e-3f);
}

TEST(DebrisMaterials, AspectOfTheEffectTarget) {
  EXPECT_FLOAT_EQ(DebrisAspect(1920.0f, 1080.0f), 1920.0f / 1080.0f);
  EXPECT_FLOAT_EQ(DebrisAspect(640.0f, 0.0f), 1.7778f);
  EXPECT_FLOAT_EQ(DebrisAspect(640.0f, 0.5f), 1.7778f);
}

}  // namespace
