// Sizes, slot order and time steps of the history, pre-pass and state services.
#include <gtest/gtest.h>

#include "framework/History.h"
#include "framework/PrePass.h"
#include "gpu/RenderScale.h"
#include "framework/StateImage.h"

namespace {

using render_scale::Size;

TEST(PrePassSize, FollowsTheScaledOutputWithinTheBudget) {
  // The 2160p row: half scale gives 1920 x 1080, so both sides shrink by sqrt(1/2) to 1357.6 x
  // 763.7 and are cut down, not rounded. The floor of 8 comes after the budget: 4000 x 16 shrinks
  // to 1011 x 4, and the raised height leaves 8088 pixels, above the 4096 asked for.
  const struct {
    const char* label;
    pre_pass::Config config;
    int width, height, unclampedHeight;
    Size expected;
  } cases[] = {
      {"720p: full size up to 720 rows", {}, 1280, 720, 720, {1280, 720}},
      {"1080p: scale raised to 720 rows", {}, 1920, 1080, 1080, {1280, 720}},
      {"1440p: half size is 720 rows", {}, 2560, 1440, 1440, {1280, 720}},
      {"2160p: 1920 x 1080 is twice the budget", {}, 3840, 2160, 2160, {1357, 763}},
      {"small output: full size", {}, 320, 180, 180, {320, 180}},
      {"scale 1 on 1080p keeps its rows, shrinks to the budget", {1.0f}, 1920, 1080, 1080, {1357, 763}},
      {"minimum height 16 of a 10-row output", {}, 40, 16, 10, {40, 16}},
      {"tiny budget counts as 4096", {0.5f, 100}, 1280, 720, 720, {85, 48}},
      {"budget never shrinks a side below 8", {0.5f, 4096}, 4000, 16, 16, {1011, 8}},
      {"fixed size wins", {0.5f, 1036800, 64, 32}, 1920, 1080, 1080, {64, 32}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pre_pass::TargetSize(c.config, c.width, c.height, c.unclampedHeight), c.expected) << c.label;
}

TEST(ServiceSize, ScalesAndCapsAtFullHd) {
  // The cap is on the pixel count of 1920 x 1080, not on either side, so 20000 x 20 passes
  // unchanged. 40000 x 100 has 4,000,000 pixels against 2,073,600, so both sides shrink by 0.72.
  const struct {
    int width, height;
    float scale;
    Size expected;
  } cases[] = {
      {1920, 1080, 0.5f, {960, 540}},  {1920, 1080, 1.0f, {1920, 1080}}, {3840, 2160, 1.0f, {1920, 1080}},
      {3840, 2160, 0.5f, {1920, 1080}}, {4096, 2160, 1.0f, {1982, 1045}}, {10, 4, 0.5f, {8, 8}},
      {7, 3, 0.5f, {8, 8}},             {20000, 20, 1.0f, {20000, 20}},   {40000, 100, 1.0f, {28800, 72}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(render_scale::ServiceSize(c.width, c.height, c.scale), c.expected)
        << c.width << "x" << c.height << " x" << c.scale;
}

// The write index names the slot the next capture goes to, so the newest image sits one before it,
// wrapping round.
TEST(HistorySlots, NewestFirstAndTheOldestRepeated) {
  // Three slots after the captures A (fills all), B, C, D: the write index is 0.
  EXPECT_EQ(history::BoundSlot(0, 3, 0), 2);  // D
  EXPECT_EQ(history::BoundSlot(0, 3, 1), 1);  // C
  EXPECT_EQ(history::BoundSlot(0, 3, 2), 0);  // B
  EXPECT_EQ(history::BoundSlot(0, 3, 3), 0);  // B again
  // With a single slot every age resolves to it.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(history::BoundSlot(0, 1, i), 0);
  // Write index 1 of 4: the newest is slot 0, and three steps further back wraps from -3 to slot
  // 1, the one overwritten next.
  EXPECT_EQ(history::BoundSlot(1, 4, 0), 0);
  EXPECT_EQ(history::BoundSlot(1, 4, 3), 1);
}

TEST(StateStep, ClampedBetweenResets) {
  // A reset takes a nominal 1/60 s instead of the measured gap. Otherwise the gap is held between
  // 1/240 and 1/15 s, so a pause of exactly 1 s still continues the state, with a 1/15 s step.
  const struct {
    const char* label;
    // A negative last stands for no previous time.
    double t, last;
    bool fresh;
    bool reset;
    float dt;
  } cases[] = {
      {"fresh pair", 1.0, 0.9, true, true, 1.0f / 60},
      {"no previous time", 1.0, -1.0, false, true, 1.0f / 60},
      {"time went back", 1.0, 2.0, false, true, 1.0f / 60},
      {"pause above 1 s", 3.0, 1.9, false, true, 1.0f / 60},
      {"exactly 1 s", 2.0, 1.0, false, false, 1.0f / 15},
      {"same time", 1.0, 1.0, false, false, 1.0f / 240},
      {"30 fps", 1.0 + 1.0 / 30, 1.0, false, false, 1.0f / 30},
  };
  for (const auto& c : cases) {
    const state_image::Step step = state_image::NextStep(c.t, c.last, c.fresh);
    EXPECT_EQ(step.reset, c.reset) << c.label;
    EXPECT_NEAR(step.dt, c.dt, 1e-6f) << c.label;
  }
}

}  // namespace
