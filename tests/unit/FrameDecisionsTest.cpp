// Frame-size decisions and the clocks, as tables.
#include <gtest/gtest.h>

#include <cmath>

#include "fields/FieldGeometry.h"
#include "fields/MotionField.h"
#include "fields/Stabilisation.h"
#include "framework/EffectClock.h"
#include "gpu/RenderScale.h"

namespace {

using render_scale::Size;

struct ScaleCase {
  const char* label;
  bool hasSetting;
  // A float, because the value is rounded to the nearest option before it is used.
  float setting;  // 0 Auto, 1 Full, 2 75%, 3 50%
  int width, height;
  double factor;
  Size scaled;
};

TEST(RenderScale, FactorAndScaledOutput) {
  // Auto leaves 4096 x 2160 alone but reduces 5K by 0.75 and 8K by 0.5; at 0.75 8K would still be
  // 5760 x 3240. Scaled sides are rounded to the nearest pixel and then raised to at least 16, so
  // 75% of 1001 is 750.75, giving 751, while 2 x 2 ends at 16 x 16.
  const ScaleCase cases[] = {
      {"1080p auto", true, 0, 1920, 1080, 1.0, {1920, 1080}},
      {"1080p full", true, 1, 1920, 1080, 1.0, {1920, 1080}},
      {"1080p 75%", true, 2, 1920, 1080, 0.75, {1440, 810}},
      {"1080p 50%", true, 3, 1920, 1080, 0.5, {960, 540}},
      {"tiny 50% keeps 16", true, 3, 20, 20, 0.5, {16, 16}},
      {"8K auto", true, 0, 7680, 4320, 0.5, {3840, 2160}},
      {"5K auto", true, 0, 5120, 2880, 0.75, {3840, 2160}},
      {"4K auto stays full", true, 0, 3840, 2160, 1.0, {3840, 2160}},
      {"DCI 4K auto stays full", true, 0, 4096, 2160, 1.0, {4096, 2160}},
      {"absent setting is auto", false, 2, 7680, 4320, 0.5, {3840, 2160}},
      {"2.4 rounds to 75%", true, 2.4f, 100, 100, 0.75, {75, 75}},
      {"2.5 rounds away from zero", true, 2.5f, 100, 100, 0.5, {50, 50}},
      {"out of range is auto", true, 7, 1920, 1080, 1.0, {1920, 1080}},
      {"huge value is auto", true, 1e30f, 1920, 1080, 1.0, {1920, 1080}},
      {"75% rounds halves up", true, 2, 2, 2, 0.75, {16, 16}},
      {"75% of 1001", true, 2, 1001, 1000, 0.75, {751, 750}},
  };
  for (const ScaleCase& c : cases) {
    const double factor = render_scale::Factor(c.hasSetting, c.setting, c.width, c.height);
    EXPECT_NEAR(factor, c.factor, 1e-9) << c.label;
    // Uses the factor just computed, not the expected one, so the two functions are checked as a
    // chain.
    EXPECT_EQ(render_scale::ScaledOutput(c.width, c.height, factor), c.scaled) << c.label;
  }
}

// The limit is exclusive: 2000 x 2000 is exactly 4,000,000 and not large, one more column is.
// Without the flag even 16 million pixels do not count.
TEST(RenderScale, LargeOutputNeedsGenericInertiaAndMoreThanFourMillionPixels) {
  EXPECT_FALSE(render_scale::IsLargeOutput(true, {2000, 2000}));
  EXPECT_TRUE(render_scale::IsLargeOutput(true, {2001, 2000}));
  EXPECT_FALSE(render_scale::IsLargeOutput(false, {4000, 4000}));
}

TEST(FieldGeometry, HeightFollowsHostAspectAndStripsAreCapped) {
  // The field is 480 wide and its height follows the aspect, from 16 to 4096. When the height hits
  // the cap, the width is derived back from it: 9 x 77 would need 4107 rows, so it gets 4096 and
  // 4096 * 9 / 77 = 479 columns. That width also stops at 16, as for 4 x 4096. Sides of zero or
  // less count as 1, so -5 x 100 gives 41 columns.
  const int cases[][4] = {{1920, 1080, 480, 270}, {1280, 720, 480, 270},  {640, 480, 480, 360},
                          {1080, 1920, 480, 853}, {1000, 20, 480, 16},    {0, 0, 480, 480},
                          {960, 1, 480, 16},      {480, 4096, 480, 4096}, {480, 4097, 480, 4096},
                          {9, 77, 479, 4096},     {16, 800, 82, 4096},    {16, 767, 85, 4096},
                          {8, 1024, 32, 4096},
                          {4, 4096, 16, 4096},    {-5, 100, 41, 4096}};
  for (const auto& c : cases)
    EXPECT_EQ(fields::FieldSize(c[0], c[1]), (render_scale::Size{c[2], c[3]})) << c[0] << "x" << c[1];
}

TEST(Stabilisation, MinimumBlendIsFrameRateIndependent) {
  // At 60 fps the kept share is 0.9 times the setting: 0.8 keeps 0.72 and blends in 0.28. Other
  // steps raise that share to the power of dt * 60.
  EXPECT_NEAR(fields::StabilisationAmin(0.8f, 1.0f / 60), 0.28f, 1e-6f);
  EXPECT_NEAR(fields::StabilisationAmin(1.0f, 1.0f / 60), 0.1f, 1e-6f);
  EXPECT_NEAR(fields::StabilisationAmin(0.8f, 1.0f / 30), 1.0f - 0.72f * 0.72f, 1e-6f);
  // Two frames at 60 keep as much as one frame at 30.
  const float at60 = 1.0f - fields::StabilisationAmin(0.8f, 1.0f / 60);
  const float at30 = 1.0f - fields::StabilisationAmin(0.8f, 1.0f / 30);
  EXPECT_NEAR(at60 * at60, at30, 1e-6f);
  EXPECT_EQ(fields::StabilisationAmin(0.0f, 1.0f / 60), 1.0f);
  // Out-of-range settings never produce NaN.
  EXPECT_EQ(fields::StabilisationAmin(-0.5f, 1.0f / 60), 1.0f);
  // Held to 1, so at least a tenth of the new frame still comes in.
  EXPECT_NEAR(fields::StabilisationAmin(3.0f, 1.0f / 60), 0.1f, 1e-6f);
}

TEST(MotionSettings, DecayAndRevealThresholdStayInRange) {
  EXPECT_NEAR(fields::MotionDecay(0.92f, 1.0f / 60), 0.92f, 1e-6f);
  EXPECT_NEAR(fields::MotionDecay(0.92f, 1.0f / 30), 0.92f * 0.92f, 1e-6f);
  EXPECT_NEAR(fields::MotionDecay(7.0f, 1.0f / 60), 0.999f, 1e-6f);  // never a growing trail
  EXPECT_EQ(fields::MotionDecay(-1.0f, 1.0f / 60), 0.0f);
  // The threshold falls in a straight line from 0.14 at sensitivity 0 to 0.03 at 1: 0.14 - 0.6 *
  // 0.11 = 0.074.
  EXPECT_NEAR(fields::RevealThreshold(0.6f), 0.074f, 1e-6f);
  EXPECT_NEAR(fields::RevealThreshold(5.0f), 0.03f, 1e-6f);  // as Motion_Sens 1
  EXPECT_NEAR(fields::RevealThreshold(-2.0f), 0.14f, 1e-6f);
}

TEST(EffectClock, DemoClockFollowsHostTimeWithBoundedSteps) {
  // The override belongs to the class, not to a clock, so it outlasts this test's object and has
  // to be switched off at the end.
  EffectClock::OverrideDemoClockForTesting(true);
  EffectClock clock;
  // One clock runs through the rows in order. Time wraps at 4096 s, so 4100.5 reads 4.5, and the
  // delta is taken between wrapped times: 4.5 after 10.0 is negative and becomes 0. Forward jumps
  // are limited to 0.25 s.
  const struct {
    double host;
    float time, delta;
  } steps[] = {{10.0, 10.0f, 0.25f}, {10.1, 10.1f, 0.1f}, {2.0, 2.0f, 0.0f}, {10.0, 10.0f, 0.25f},
               {4100.5, 4.5f, 0.0f}, {-1.0, -1.0f, 0.0f}};
  int frame = 0;
  for (const auto& s : steps) {
    clock.UpdateTime(s.host);
    EXPECT_NEAR(clock.Time(), s.time, 1e-4f) << s.host;
    EXPECT_NEAR(clock.DeltaTime(), s.delta, 1e-4f) << s.host;
    // Frames count updates, including those where time went back.
    EXPECT_EQ(clock.Frame(), ++frame);
  }
  EffectClock::OverrideDemoClockForTesting(false);
}

TEST(EffectClock, WallClockAdvancesWithoutHostTime) {
  EffectClock::OverrideDemoClockForTesting(false);
  EffectClock clock;
  clock.UpdateTime(0.0);
  const float first = clock.Time();
  // The volatile sink keeps the loop from being optimised away, so that real time passes between
  // the two updates.
  volatile double sink = 0;
  for (int i = 0; i < 2000000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
  clock.UpdateTime(0.0);
  EXPECT_GT(clock.Time(), first);
  EXPECT_NEAR(clock.DeltaTime(), clock.Time() - first, 1e-6f);
  EXPECT_EQ(clock.UpdatePhysicsStep(0.0), 1.0f / 60.0f);
  EXPECT_EQ(clock.UpdatePhysicsStep(0.0), 1.0f / 60.0f);  // host time never set
}

TEST(EffectClock, PhysicsStepClampsAndResets) {
  EffectClock clock;
  // Each step is measured from the row before. A first, repeated or earlier time gives 1/60 s; a
  // forward gap is clamped, so the 2 s pause before 3.021 gives 1/15 s and no reset.
  const struct {
    double host;
    float step;
  } steps[] = {{1.0, 1.0f / 60},   {1.001, 1.0f / 240}, {1.021, 0.02f}, {3.021, 1.0f / 15},
               {3.021, 1.0f / 60}, {2.0, 1.0f / 60},    {2.05, 0.05f}};
  for (const auto& s : steps) EXPECT_NEAR(clock.UpdatePhysicsStep(s.host), s.step, 1e-6f) << s.host;
  EXPECT_FLOAT_EQ(clock.UpdatePhysicsStep(2.05 + 0.5), 1.0f / 15);
  // The lower limit is the float nearest 1/240.
  EXPECT_EQ(clock.UpdatePhysicsStep(2.55 + 1e-4), 0.004166667f);
  // Without the reset, 5.0 would follow 2.5501 and give the upper limit of 1/15 s.
  clock.ResetPhysicsTime();
  EXPECT_EQ(clock.UpdatePhysicsStep(5.0), 1.0f / 60);
}

TEST(EffectClock, BarCounterCountsWraps) {
  EffectClock clock;
  EXPECT_EQ(clock.BeatClock(), 0.0f);
  // The result is the number of wraps plus the phase. Only a large drop counts as a wrap: 0.95 to
  // 0.02 and 0.9 to 0.3 each add a bar, while 0.8 to 0.5 does not, so the clock steps back from
  // 1.8 to 1.5.
  const struct {
    float phase, beat;
  } steps[] = {{0.9f, 0.9f}, {0.95f, 0.95f}, {0.02f, 1.02f}, {0.1f, 1.1f},
               {0.8f, 1.8f}, {0.5f, 1.5f},   {0.9f, 1.9f}, {0.3f, 2.3f}};  // 0.8 -> 0.5 is jitter
  for (const auto& s : steps) EXPECT_NEAR(clock.UpdateBeatClock(s.phase), s.beat, 1e-6f) << s.phase;
}

}  // namespace
