// The frame plan: what a frame runs and at which sizes, decided without GL
// from the parameters, the effect's traits and the frame's sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fields/Stabilisation.h"
#include "fields/MotionField.h"
#include "framework/FramePlan.h"
#include "kit/ffglex/UniformValues.h"

namespace {

using frame_plan::EffectTraits;
using frame_plan::FrameSizes;
using frame_plan::Plan;
using frame_plan::Settings;
using render_scale::Size;

// One frame at 60 Hz, in seconds. It goes both to PlanFrame and to the fields functions that work
// out the expected rates, so the two sides of a comparison must use the same step.
constexpr float kStep = 1.0f / 60.0f;

// Bloomvale's traits: motion handled by the framework, read by its main program.
EffectTraits Bloomvale() {
  EffectTraits traits;
  traits.ownsMotion = true;
  traits.programsReadMotion = true;
  // A debris row, taken when Material is on Auto. The Auto debris case below replaces it with 5 so
  // that its result can't be mistaken for this one.
  traits.autoMaterial = 2;
  return traits;
}

// Gives the host, the live viewport and the input's allocation one common size, so there is no
// padding and no scaling to begin with. A case that needs them to differ changes single fields
// afterwards.
FrameSizes Sizes(int width, int height) {
  FrameSizes sizes;
  sizes.hostWidth = sizes.liveWidth = sizes.inputHardwareWidth = width;
  sizes.hostHeight = sizes.liveHeight = sizes.inputHardwareHeight = height;
  return sizes;
}

// One row of the decision table. `change` edits the default settings, Bloomvale's traits and
// 1920x1080 sizes in place, and `check` looks at the plan made from them. A check covers just the
// decisions its row is about.
struct PlanCase {
  const char* label;
  std::function<void(Settings&, EffectTraits&, FrameSizes&)> change;
  std::function<void(const Plan&)> check;
};

// Every pair of Scope and Mask_Source: the mask pass's mode, and whether the
// person network runs (only where its mask is read).
TEST(FramePlan, MaskModeAndPersonForEachScopeAndSource) {
  const struct {
    float scope, source;
    // The mode expected in the plan. With Scope at 1 the source goes through as it is, unrounded:
    // 2.4 stays 2.4 and 7 stays 7. With Scope at 0 the source is dropped for kWholeFrameMask.
    float maskMode;
    bool person;
  } cases[] = {
      {1.0f, 0.0f, fields::kAlphaMask, false},       {1.0f, 1.0f, fields::kLumaKeyMask, false},
      {1.0f, 2.0f, fields::kPersonMask, true},       {0.0f, 0.0f, fields::kWholeFrameMask, false},
      {0.0f, 1.0f, fields::kWholeFrameMask, false},  {0.0f, 2.0f, fields::kWholeFrameMask, false},
      {1.0f, 2.4f, 2.4f, true},                      // the programs round it to Person
      {1.0f, 7.0f, 7.0f, false},                     // out of range: no network
      {1.0f, std::nanf(""), std::nanf(""), false},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.scope = c.scope;
    settings.maskSource = c.source;
    // Default traits will do here, since the rows vary nothing but the two settings. The
    // unqualified PlanFrame is found through the namespace of its arguments.
    const Plan plan = PlanFrame(settings, EffectTraits{}, Sizes(1920, 1080), kStep);
    // NaN is unequal even to itself, so a float comparison would fail on the very value the row
    // expects.
    if (std::isnan(c.maskMode))
      EXPECT_TRUE(std::isnan(plan.mask.maskMode)) << c.scope << " " << c.source;
    else
      EXPECT_FLOAT_EQ(plan.mask.maskMode, c.maskMode) << c.scope << " " << c.source;
    EXPECT_EQ(plan.person, c.person) << c.scope << " " << c.source;
  }
}

TEST(FramePlan, DecisionsFollowTheSettings) {
  // 0.8 is the Edge_Smooth value when nothing sets it. The checks that capture this by reference
  // run inside this test, while it is still alive.
  const float amin = fields::StabilisationAmin(0.8f, kStep);
  const PlanCase cases[] = {
      {"defaults: full size, stabilised for smoothing, no reveal, no debris",
       [](Settings&, EffectTraits&, FrameSizes&) {},
       [&](const Plan& p) {
         EXPECT_TRUE(p.drawable);
         // The field is 480 wide and takes its height from the host's aspect: 480 * 1080 / 1920 =
         // 270.
         EXPECT_EQ(p.field, (Size{480, 270}));
         EXPECT_DOUBLE_EQ(p.renderScale, 1.0);
         EXPECT_EQ(p.scaled, (Size{1920, 1080}));
         EXPECT_FALSE(p.scaledOutput);
         EXPECT_TRUE(p.stabilisation.on);
         EXPECT_FALSE(p.stabilisation.reveal);
         EXPECT_EQ(p.stabilisation.size, (Size{1920, 1080}));
         // True because the stabilisation target and the input's allocation are both 1920x1080.
         // The 50% case shows the opposite.
         EXPECT_TRUE(p.stabilisation.inputSameSize);
         EXPECT_FLOAT_EQ(p.stabilisation.amin, amin);
         EXPECT_FLOAT_EQ(p.mask.maskMode, 0.0f);
         EXPECT_FLOAT_EQ(p.mask.smoothingAmin, amin);
         EXPECT_TRUE(p.motion.read);
         EXPECT_FALSE(p.physics.inertiaLowPass);
         // -1 stands for no debris. Rows count from 0, so 0 could not serve for that.
         EXPECT_EQ(p.debrisRow, -1);
       }},
      {"full frame: whole-frame mask, no stabilisation",
       [](Settings& s, EffectTraits&, FrameSizes&) { s.scope = 0.0f; },
       [&](const Plan& p) {
         EXPECT_FLOAT_EQ(p.mask.maskMode, fields::kWholeFrameMask);
         EXPECT_FALSE(p.stabilisation.on);
         // Turning stabilisation off does not turn off the field smoothing, which keeps the same
         // rate as in the defaults. Edge_Smooth at 0 is what stops both.
         EXPECT_FLOAT_EQ(p.mask.smoothingAmin, amin);
       }},
      {"luma key", [](Settings& s, EffectTraits&, FrameSizes&) { s.maskSource = 1.0f; },
       [](const Plan& p) { EXPECT_FLOAT_EQ(p.mask.maskMode, 1.0f); }},
      {"no edge smoothing: neither stabilisation nor field smoothing",
       [](Settings& s, EffectTraits&, FrameSizes&) { s.edgeSmooth = 0.0f; },
       [](const Plan& p) {
         EXPECT_FALSE(p.stabilisation.on);
         // A rate of 1 is the value for no smoothing, not 0.
         EXPECT_FLOAT_EQ(p.mask.smoothingAmin, 1.0f);
       }},
      {"the reveal stabilises even a full frame",
       [](Settings& s, EffectTraits&, FrameSizes&) {
         s.motionMode = 1.0f;
         // Scope 0 alone switches stabilisation off, as the full frame case shows, so here it can
         // be on for no reason but the reveal.
         s.scope = 0.0f;
       },
       [](const Plan& p) {
         EXPECT_TRUE(p.reveal);
         EXPECT_TRUE(p.stabilisation.on);
         EXPECT_TRUE(p.stabilisation.reveal);
         // The case leaves sensitivity and decay alone, so 0.6 and 0.92 are the default settings.
         // The decay also depends on the step, while the threshold is worked out without it.
         EXPECT_FLOAT_EQ(p.stabilisation.revealThreshold, fields::RevealThreshold(0.6f));
         EXPECT_FLOAT_EQ(p.stabilisation.revealDecay, fields::MotionDecay(0.92f, kStep));
       }},
      {"no reveal at Motion 0",
       [](Settings& s, EffectTraits&, FrameSizes&) {
         s.motionMode = 1.0f;
         // The mode still asks for the reveal, so it is the zero amount that stops it.
         s.motion = 0.0f;
       },
       [](const Plan& p) { EXPECT_FALSE(p.reveal); }},
      {"no reveal nor motion field for an effect that handles motion itself",
       [](Settings& s, EffectTraits& t, FrameSizes&) {
         s.motionMode = 1.0f;
         // programsReadMotion stays true from Bloomvale, so this also shows that ownsMotion takes
         // precedence: without it the motion field is not read even for a program that would use
         // it.
         t.ownsMotion = false;
       },
       [](const Plan& p) {
         EXPECT_FALSE(p.reveal);
         EXPECT_FALSE(p.motion.read);
       }},
      {"50%: the scaled target, stabilisation at most its size",
       [](Settings& s, EffectTraits&, FrameSizes&) { s.renderScale = 3.0f; },
       [](const Plan& p) {
         // The setting is the index of an option, not a factor: 3 selects one half, which makes
         // 1920x1080 into 960x540.
         EXPECT_DOUBLE_EQ(p.renderScale, 0.5);
         EXPECT_EQ(p.scaled, (Size{960, 540}));
         EXPECT_TRUE(p.scaledOutput);
         EXPECT_EQ(p.stabilisation.size, (Size{960, 540}));
         // The target has shrunk to 960x540 while the input's allocation is still 1920x1080, so
         // the two no longer match.
         EXPECT_FALSE(p.stabilisation.inputSameSize);
         // Same as at full size: the field is derived from the host's size, which the render scale
         // does not touch.
         EXPECT_EQ(p.field, (Size{480, 270}));
       }},
      {"8K on Auto halves",
       [](Settings&, EffectTraits&, FrameSizes& z) { z = Sizes(7680, 4320); },
       [](const Plan& p) {
         // Render_Scale is left unset, which counts as Auto. 7680x4320 is halved on both sides,
         // whereas the 1920x1080 of the defaults stays whole.
         EXPECT_EQ(p.scaled, (Size{3840, 2160}));
         EXPECT_TRUE(p.scaledOutput);
       }},
      {"a padded input stabilises at its allocation",
       [](Settings&, EffectTraits&, FrameSizes& z) {
         // Just the allocation grows; the live picture remains 1920x1080. Stabilisation follows
         // the allocation, so that its texture and the input have the same size.
         z.inputHardwareWidth = 2048;
         z.inputHardwareHeight = 2048;
       },
       [](const Plan& p) {
         EXPECT_EQ(p.stabilisation.size, (Size{2048, 2048}));
         EXPECT_TRUE(p.stabilisation.inputSameSize);
       }},
      {"Leaf Paper debris: its row, and the motion field for it",
       [](Settings& s, EffectTraits& t, FrameSizes&) {
         s.material = 4.0f;
         s.debris = 0.35f;
         // With no program reading motion, the debris is the one thing left that can ask for the
         // motion field.
         t.programsReadMotion = false;
       },
       [](const Plan& p) {
         // The row is not the parameter's value: Material 4 is row 2.
         EXPECT_EQ(p.debrisRow, 2);
         EXPECT_TRUE(p.motion.read);
       }},
      {"Auto debris takes the effect's row",
       [](Settings& s, EffectTraits& t, FrameSizes&) {
         s.material = 1.0f;
         s.debris = 0.5f;
         // Differs from Bloomvale's 2, so a row of 5 can have come from nowhere but the traits
         // handed to PlanFrame.
         t.autoMaterial = 5;
       },
       [](const Plan& p) { EXPECT_EQ(p.debrisRow, 5); }},
      {"Debris 0: no debris, no motion field unless a program reads it",
       [](Settings& s, EffectTraits& t, FrameSizes&) {
         s.material = 4.0f;
         // The material is the same as in the Leaf Paper case, so the amount alone decides that
         // there is neither a row nor a motion field.
         s.debris = 0.0f;
         t.programsReadMotion = false;
       },
       [](const Plan& p) {
         EXPECT_EQ(p.debrisRow, -1);
         EXPECT_FALSE(p.motion.read);
       }},
      {"generic inertia low-passes above four million pixels",
       [](Settings&, EffectTraits& t, FrameSizes& z) {
         t.genericInertia = true;
         // 3840 * 2160 is 8,294,400 pixels, above the limit. The default 1920 * 1080 is 2,073,600,
         // below it.
         z = Sizes(3840, 2160);
       },
       [](const Plan& p) {
         EXPECT_TRUE(p.physics.inertiaLowPass);
         // Height over width, here 0.5625.
         EXPECT_FLOAT_EQ(p.physics.aspectYX, 2160.0f / 3840.0f);
       }},
      {"but not at Inertia 0",
       [](Settings& s, EffectTraits& t, FrameSizes& z) {
         t.genericInertia = true;
         z = Sizes(3840, 2160);
         // Size and traits are those of the case before, so the low-pass is dropped on account of
         // the inertia alone.
         s.inertia = 0.0f;
       },
       [](const Plan& p) { EXPECT_FALSE(p.physics.inertiaLowPass); }},
      {"an empty live viewport draws nothing",
       [](Settings&, EffectTraits&, FrameSizes& z) { z.liveWidth = 0; },
       [](const Plan& p) { EXPECT_FALSE(p.drawable); }},
      {"the fields follow the host's aspect, not the live viewport's",
       [](Settings&, EffectTraits&, FrameSizes& z) {
         // The live viewport stays 1920x1080, so a field taken from it would still be 480x270.
         // From the host it is 480 * 1920 / 1080 = 853.3, cut to 853.
         z.hostWidth = 1080;
         z.hostHeight = 1920;
       },
       [](const Plan& p) { EXPECT_EQ(p.field, (Size{480, 853})); }},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Made anew for each row, so that what one row changes does not reach the next.
    Settings settings;
    EffectTraits traits = Bloomvale();
    FrameSizes sizes = Sizes(1920, 1080);
    c.change(settings, traits, sizes);
    c.check(frame_plan::PlanFrame(settings, traits, sizes, kStep));
  }
}

// Tiles may be left quiet only where an empty mask leaves the wrapper's
// output transparent black; the inertia widens where the tiles look.
TEST(FramePlan, QuietTilesOnlyWhereAnEmptyMaskStaysTransparent) {
  // Copied into the lambdas of the last two rows.
  const float nan = std::nanf("");
  struct QuietCase {
    const char* label;
    std::function<void(Settings&, EffectTraits&)> change;
    bool on;
    bool lumaKeyed;
    // How far the wrapper's inertia moves a lookup: 0.02 for each unit of inertia. In rows with
    // `on` false this and lumaKeyed are not compared.
    float reach;
  };
  const QuietCase cases[] = {
      {"defaults: alpha key, inertia 1", [](Settings&, EffectTraits&) {}, true, false, 0.02f},
      {"inertia 2 looks twice as far", [](Settings& s, EffectTraits&) { s.inertia = 2.0f; }, true, false, 0.04f},
      {"no inertia", [](Settings& s, EffectTraits&) { s.inertia = 0.0f; }, true, false, 0.0f},
      {"an effect that moves its own lookups: the wrapper moves none",
       [](Settings&, EffectTraits& t) { t.genericInertia = false; }, true, false, 0.0f},
      {"full frame", [](Settings& s, EffectTraits&) { s.scope = 0.0f; }, false, false, 0.0f},
      {"the person mask", [](Settings& s, EffectTraits&) { s.maskSource = 2.0f; }, true, false, 0.02f},
      {"reveal with the person mask brings the opaque input back",
       [](Settings& s, EffectTraits&) {
         s.motionMode = 1.0f;
         // The same reveal with the alpha key, further down, keeps the quiet tiles, so it is the
         // pairing with this mask that rules them out.
         s.maskSource = 2.0f;
       },
       false, false, 0.0f},
      {"luma key", [](Settings& s, EffectTraits&) { s.maskSource = 1.0f; }, true, true, 0.02f},
      {"luma key too low to hold a margin",
       [](Settings& s, EffectTraits&) {
         s.maskSource = 1.0f;
         // The rule tests for luma a margin of 0.044 under the key. 0.04 - 0.044 is below zero,
         // and no luma can be that low.
         s.lumaKey = 0.04f;
       },
       false, true, 0.0f},
      {"2D-to-3D conversion draws outside the body", [](Settings& s, EffectTraits&) { s.studio3D = 0.5f; }, false,
       false, 0.0f},
      {"reveal with the alpha key", [](Settings& s, EffectTraits&) { s.motionMode = 1.0f; }, true, false, 0.02f},
      {"reveal with the luma key brings the opaque input back",
       [](Settings& s, EffectTraits&) {
         s.motionMode = 1.0f;
         s.maskSource = 1.0f;
       },
       false, true, 0.0f},
      {"reveal without the validity clamp",
       [](Settings& s, EffectTraits& t) {
         s.motionMode = 1.0f;
         t.validOutput = false;
       },
       false, false, 0.0f},
      {"NaN inertia", [=](Settings& s, EffectTraits&) { s.inertia = nan; }, false, false, 0.0f},
      {"NaN scope", [=](Settings& s, EffectTraits&) { s.scope = nan; }, false, false, 0.0f},
  };
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(c.label);
    Settings settings;
    EffectTraits traits = Bloomvale();
    // Bloomvale's traits leave this off, and then the wrapper moves no lookups and the reach is 0.
    // It is set before `change` so that a row can take it back.
    traits.genericInertia = true;
    c.change(settings, traits);
    const QuietTilesRule rule = frame_plan::PlanFrame(settings, traits, Sizes(1920, 1080), kStep).quietTiles;
    EXPECT_EQ(rule.on, c.on);
    // Once the tiles are off, the rest of the rule has no meaning to check.
    if (!rule.on) continue;
    EXPECT_EQ(rule.lumaKeyed, c.lumaKeyed);
    // Read from the settings after `change`, so the rows need no column for it. The exact
    // comparison works because they set the source to whole numbers.
    EXPECT_EQ(rule.personMasked, settings.maskSource == 2.0f);
    // At least the furthest the wrapper moves a lookup, and hardly more.
    EXPECT_GE(rule.reach, c.reach);
    // Too short a reach would miss lookups, too long a one would waste quiet tiles. For 0.02 the
    // upper bound is 0.02021; the added 1e-5 leaves a little room where the expected reach is 0.
    EXPECT_LE(rule.reach, c.reach * 1.01f + 1e-5f);
    if (c.lumaKeyed) {
      EXPECT_NEAR(rule.lumaBelow, settings.lumaKey - 0.044f, 1e-6f);
    }
  }
}

TEST(FramePlan, TheRatesFollowThePreviousPhysicsStep) {
  Settings settings;
  const Plan at60 = frame_plan::PlanFrame(settings, Bloomvale(), Sizes(640, 360), 1.0f / 60.0f);
  const Plan at30 = frame_plan::PlanFrame(settings, Bloomvale(), Sizes(640, 360), 1.0f / 30.0f);
  // A longer step must move the smoothed value further, so that smoothing takes about the same
  // time at either frame rate.
  EXPECT_GT(at30.stabilisation.amin, at60.stabilisation.amin);
  EXPECT_FLOAT_EQ(at30.stabilisation.amin, fields::StabilisationAmin(0.8f, 1.0f / 30.0f));
  EXPECT_FLOAT_EQ(at30.motion.decay, fields::MotionDecay(0.92f, 1.0f / 30.0f));
}

TEST(FramePlan, SettingsAreReadFromTheFramesValuesOrFallBack) {
  ffglex::UniformValues values;
  values.Set("Scope", 0.0f);
  values.Set("Luma_Key", 0.3f);
  values.Set("Render_Scale", 2.0f);
  values.Set("Delay", 0.25f);
  values.Set("Studio_3D", 0.5f);
  // Present among the values with two components, it must simply be passed over.
  values.Set("resolution", 640.0f, 360.0f);  // not a setting
  const Settings read = frame_plan::ReadSettings(values);
  EXPECT_FLOAT_EQ(read.scope, 0.0f);
  EXPECT_FLOAT_EQ(read.lumaKey, 0.3f);
  // Render_Scale and Delay are optional, so that an absent parameter can be told from one set to
  // 0. The assertion stops the test before an empty one is read.
  ASSERT_TRUE(read.renderScale.has_value());
  EXPECT_FLOAT_EQ(*read.renderScale, 2.0f);
  ASSERT_TRUE(read.delay.has_value());
  EXPECT_FLOAT_EQ(*read.delay, 0.25f);
  EXPECT_FLOAT_EQ(read.studio3D, 0.5f);
  // What the effect does not have reads as the fallbacks.
  EXPECT_FLOAT_EQ(read.edgeSmooth, 0.8f);
  EXPECT_FLOAT_EQ(read.motionMode, 0.0f);
  EXPECT_FLOAT_EQ(read.motionDecay, 0.92f);
  // An empty set of values leaves both without a value instead of giving them a fallback number.
  EXPECT_FALSE(frame_plan::ReadSettings(ffglex::UniformValues{}).renderScale.has_value());
  EXPECT_FALSE(frame_plan::ReadSettings(ffglex::UniformValues{}).delay.has_value());
}

}  // namespace
