// The parameter table an effect ends up with after setupEffect, and the flags
// derived from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TestEffects.h"
#include "effects/bloomvale/Bloomvale.h"

namespace {

using Names = std::vector<std::string>;

// Both blocks are compared as exact, ordered lists, so adding, dropping or moving a framework
// parameter fails the layout cases until these names are changed to match.
const Names kMotionBlock = {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"};
const Names kAlwaysBlock = {"Debris", "Collide", "Ground",  "Material",  "Edge_Smooth",
                            "Inertia", "Scope",   "Mask_Source", "Luma_Key", "Render_Scale"};

Names Concat(std::initializer_list<Names> parts) {
  Names all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Reads a parameter's current value by name. A missing name records a failure and returns -1,
// which lets the test go on without a null dereference and equals none of the 0 or 1 values
// expected in the scope cases.
float ValueOf(const CFFGLPluginManager& effect, const char* name) {
  const ffglqs::Param* param = effect.FindParam(name);
  EXPECT_NE(param, nullptr) << name;
  return param ? param->GetValue() : -1.0f;
}

// One effect setup and the full parameter order it must produce. ownsMotion is true when the
// framework adds its motion block, which happens unless the effect itself declares a parameter
// named exactly "Motion_Sens".
struct LayoutCase {
  const char* label;
  Names own;
  bool make3D;
  Names expected;
  bool ownsMotion;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.label; }

class ParameterLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ParameterLayout, FrameworkParametersFollowInOrder) {
  const LayoutCase& c = GetParam();
  TestEffectConfig config;
  config.ownRangeParams = c.own;
  config.make3D = c.make3D;
  TestEffect effect(config);
  EXPECT_EQ(effect.ParamNames(), c.expected);
  EXPECT_EQ(effect.OwnsMotion(), c.ownsMotion);
  // The shader must carry the same decision as OwnsMotion(). The define is searched for anywhere
  // in the text because other defines come before it.
  const std::string reveal = c.ownsMotion ? "#define FX_MOTION_REVEAL 1\n" : "#define FX_MOTION_REVEAL 0\n";
  EXPECT_NE(effect.GetFragmentShader().Text().find(reveal), std::string::npos);
}

// The labels become part of the test names, so each must be unique and hold only letters, digits
// and underscores. With "Amount" and make3D the expected order has 1 + 4 + 1 + 10 = 16 names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterLayout,
    ::testing::Values(
        LayoutCase{"NoOwnParams", {}, false, Concat({kMotionBlock, kAlwaysBlock}), true},
        LayoutCase{"OwnParamsFirst", {"Amount"}, false, Concat({{"Amount"}, kMotionBlock, kAlwaysBlock}), true},
        LayoutCase{"OwnMotionSensSkipsBlock", {"Motion_Sens"}, false, Concat({{"Motion_Sens"}, kAlwaysBlock}), false},
        LayoutCase{"LongerNameIsNotMotionSens", {"Motion_Sensitivity"}, false,
                   Concat({{"Motion_Sensitivity"}, kMotionBlock, kAlwaysBlock}), true},
        LayoutCase{"CaseMattersForMotionSens", {"motion_sens"}, false,
                   Concat({{"motion_sens"}, kMotionBlock, kAlwaysBlock}), true},
        LayoutCase{"Studio3DAfterMotionBlock", {"Amount"}, true,
                   Concat({{"Amount"}, kMotionBlock, {"Studio_3D"}, kAlwaysBlock}), true},
        LayoutCase{"Studio3DFirstWithoutMotionBlock", {"Motion_Sens"}, true,
                   Concat({{"Motion_Sens", "Studio_3D"}, kAlwaysBlock}), false}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

struct ScopeCase {
  int scopeKind;
  float scope;       // 0 Full Frame, 1 Person
  float maskSource;  // 0 Alpha, 1 Luma Key
};

TEST(ParameterSetup, ScopeKindChoosesDefaults) {
  // Kind 1 switches the mask to Luma Key and kind 2 switches the scope to Full Frame. The unknown
  // kinds 5 and -1 must give the same defaults as kind 0.
  const ScopeCase cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 0}, {5, 1, 0}, {-1, 1, 0}};
  for (const ScopeCase& c : cases) {
    TestEffectConfig config;
    config.scopeKind = c.scopeKind;
    TestEffect effect(config);
    EXPECT_EQ(ValueOf(effect, "Scope"), c.scope) << "scopeKind " << c.scopeKind;
    EXPECT_EQ(effect.FindParam("Scope")->GetDefault(), c.scope);
    EXPECT_EQ(ValueOf(effect, "Mask_Source"), c.maskSource) << "scopeKind " << c.scopeKind;
  }
}

TEST(ParameterSetup, AutoMaterialIsClampedToPresets) {
  // Rows run from 0 to 9: 12 is held to 9 and -3 to 0, while both end rows pass unchanged.
  const std::pair<int, int> cases[] = {{12, 9}, {-3, 0}, {2, 2}, {9, 9}, {0, 0}};
  for (const auto& [given, kept] : cases) {
    TestEffectConfig config;
    config.autoMaterial = given;
    EXPECT_EQ(TestEffect(config).AutoMaterial(), kept) << given;
  }
}

TEST(ParameterSetup, GenericInertiaOnlyWhenSourceNamesNeitherWord) {
  // The words are looked for in the plain source text, so "inertia" counts even inside a comment,
  // as the second case shows. The other word is bodyVelP.
  const std::pair<const char*, bool> cases[] = {
      {"void main()\n{\n    fragColor = srcPM(i_uv / maxUV);\n}\n", true},
      {"// no inertia here\nvoid main()\n{\n    fragColor = vec4(0.0);\n}\n", false},
      {"void main()\n{\n    fragColor = vec4(bodyVelP(vec2(0.5)), 0.0, 1.0);\n}\n", false},
      {"void main()\n{\n    fragColor = vec4(Inertia);\n}\n", true},  // case-sensitive
  };
  for (const auto& [source, generic] : cases) {
    TestEffectConfig config;
    config.source = source;
    TestEffect effect(config);
    EXPECT_EQ(effect.GenericInertia(), generic) << source;
    const std::string define = std::string("#define FX_GENERIC_INERTIA ") + (generic ? "1" : "0");
    // rfind with position 0 can match only at the very start, so this define has to open the
    // shader text.
    EXPECT_EQ(effect.GetFragmentShader().Text().rfind(define, 0), 0u) << source;
  }
}

TEST(ParameterSetup, DisplayNamesReplaceUnderscores) {
  TestEffectConfig config;
  config.ownRangeParams = {"Flower_Size", "Plain", "A_B_C"};
  TestEffect effect(config);
  for (unsigned i = 0; i < effect.GetNumParams(); ++i) {
    const ffglqs::Param* param = effect.GetParam(i);
    std::string expected = param->GetName();
    std::replace(expected.begin(), expected.end(), '_', ' ');
    EXPECT_EQ(param->GetDisplayName(), expected);
  }
  // Spelled out by hand, so these checks don't depend on the replacement the loop uses to build
  // its expectation.
  EXPECT_EQ(effect.FindParam("A_B_C")->GetDisplayName(), "A B C");
  EXPECT_EQ(effect.FindParam("Luma_Key")->GetDisplayName(), "Luma Key");
  EXPECT_EQ(*effect.FindParam("Mask_Source")->GetElementName(1), "Luma Key");
}

TEST(ParameterSetup, BloomvaleFlagsAndDefines) {
  Bloomvale effect;
  EXPECT_TRUE(effect.OwnsMotion());
  EXPECT_FALSE(effect.GenericInertia());
  EXPECT_FALSE(effect.Make3D());
  EXPECT_EQ(effect.AutoMaterial(), 2);
  // The framework adds 14 of these, 4 for motion and 10 that are always present, which leaves 10
  // of the effect's own.
  EXPECT_EQ(effect.GetNumParams(), 24u);
  EXPECT_EQ(effect.FindParam("Studio_3D"), nullptr);
  // Matches at position 0 only, so the four defines must come first and in this order.
  EXPECT_EQ(effect.GetFragmentShader().Text().rfind(
                "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n"
                "#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0\n",
                0),
            0u);
  EXPECT_TRUE(effect.GetPreSource().Empty());
  EXPECT_TRUE(effect.GetStateSource().Empty());
}

TEST(ParameterSetup, ValuesAreStoredUnclampedButNotWhenNonFinite) {
  TestEffect effect(TestEffectConfig{});
  const unsigned first = 0;
  // Stops the test if index 0 is another parameter, since the checks below write to it by index.
  ASSERT_EQ(effect.GetParam(first)->GetName(), "Motion_Mode");
  // 7.5 is stored as given, so code that reads a parameter can't rely on its range and has to hold
  // the value itself.
  EXPECT_EQ(effect.SetFloatParameter(first, 7.5f), FF_SUCCESS);
  EXPECT_EQ(effect.GetFloatParameter(first), 7.5f);
  EXPECT_EQ(effect.SetFloatParameter(first, std::nanf("")), FF_FAIL);
  EXPECT_EQ(effect.SetFloatParameter(first, INFINITY), FF_FAIL);
  // The two refused writes must leave the earlier value in place.
  EXPECT_EQ(effect.GetFloatParameter(first), 7.5f);
  // The count is one past the last valid index, the nearest index that must be refused.
  EXPECT_EQ(effect.SetFloatParameter(effect.GetNumParams(), 0.0f), FF_FAIL);
}

}  // namespace
