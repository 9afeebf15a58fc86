// The Bloomvale look through plugMain: rendered on llvmpipe by a host-style
// frame driver, read back and compared with what the look must give: the
// body grade, the person's own colours, and where petals and flowers may be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "HostRenderFixture.h"
#include "LookReference.h"
#include "media/Performer.h"

namespace hosttest {
namespace {

constexpr unsigned kWidth = 96, kHeight = 64;

// Output alpha against the body's alpha, pixel for pixel.
::testing::AssertionResult AlphaMatches(const Image& output, const Image& body, int tolerance) {
  return PixelsMatch(
      output,
      [&](unsigned x, unsigned y) {
        Rgba8 wanted = output.At(x, y);  // colour unchecked
        wanted.a = body.At(x, y).a;
        return wanted;
      },
      tolerance);
}

// Pixels outside the body (input alpha 0) that the output covers.
size_t CoveredOutsideBody(const Image& output, const Image& body) {
  return CountPixels(output, [&](unsigned x, unsigned y, Rgba8 c) {
    return body.At(x, y).a == 0 && c.a > kTolerance;
  });
}

// Decorations only ever add: the output covers at least the body.
::testing::AssertionResult CoversTheBody(const Image& output, const Image& body) {
  const size_t thinner = CountPixels(output, [&](unsigned x, unsigned y, Rgba8 c) {
    return c.a + kTolerance < body.At(x, y).a;
  });
  if (thinner == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << thinner << " pixels are less opaque than the body under them";
}

// Distance in pixels from (x, y) to the nearest pixel the body covers.
double DistanceToBody(const Image& body, unsigned x, unsigned y) {
  double best = 1e9;
  for (unsigned by = 0; by < body.height; ++by)
    for (unsigned bx = 0; bx < body.width; ++bx)
      if (body.At(bx, by).a > 0) best = std::min(best, std::hypot(double(bx) - x, double(by) - y));
  return best;
}

// The performer standing still (its pose at 0.3 s), the body every
// decoration test measures against.
Image StillPerformer(unsigned width, unsigned height) { return fxhost::RenderPerformer(0.3, width, height); }

struct ParamSet {
  const char* name;
  std::vector<std::string> assignments;
};

void PrintTo(const ParamSet& set, std::ostream* out) { *out << set.name; }


// ---------------------------------------------------------------------------
// No person in the picture: nothing to grade, no edge, no flowers or petals.

class HostLookTransparent : public HostRenderTest, public ::testing::WithParamInterface<ParamSet> {};

TEST_P(HostLookTransparent, EmptyPictureGivesATransparentFrame) {
  Start(kWidth, kHeight);
  for (const std::string& assignment : GetParam().assignments) Set(assignment);
  SetInput(Uniform(kWidth, kHeight, kTransparent));
  ClearToSentinel(*driver);
  for (double t : {0.0, 1.0 / 24, 2.0 / 24, 1.0, 3.0}) {
    SCOPED_TRACE("t = " + std::to_string(t));
    EXPECT_TRUE(PixelsMatch(Render(t), [](unsigned, unsigned) { return kTransparent; }, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(, HostLookTransparent,
                         ::testing::Values(ParamSet{"Defaults", {}},
                                           ParamSet{"Volume3D", {"Volume_3D=1"}},
                                           ParamSet{"HalfScale", {"Render_Scale=50%"}},
                                           ParamSet{"LumaKey", {"Mask_Source=Luma Key"}},
                                           ParamSet{"EveryDecoration",
                                                    {"Edge_Width=1", "Flower_Density=1", "Petals=1",
                                                     "Petal_Speed=3"}}),
                         CaseName<ParamSet>);

// ---------------------------------------------------------------------------
// Full Frame: every pixel is body, opaque, and graded through the palette.

struct GradeCase {
  const char* name;
  int palette;  // element index of "Palette"
  double grade;
  Rgba8 input;  // premultiplied, uniform
};

void PrintTo(const GradeCase& c, std::ostream* out) { *out << c.name; }

const char* const kPaletteNames[] = {"Fire", "Rose", "Ice", "Violet", "Gold"};

class HostLookFullFrameGrade : public HostRenderTest, public ::testing::WithParamInterface<GradeCase> {};

TEST_P(HostLookFullFrameGrade, UniformInputTakesThePaletteColourOfItsLuma) {
  const GradeCase& c = GetParam();
  Start(kWidth, kHeight);
  Set("Scope=Full Frame");
  Set("Petal_Speed=0");
  Set("Edge_Width=0");
  Set(std::string("Palette=") + kPaletteNames[c.palette]);
  Set("Grade=" + std::to_string(c.grade));
  SetInput(Uniform(kWidth, kHeight, c.input));
  ClearToSentinel(*driver);

  const Rgba8 expected = OpaqueBytes(GradedBody(StraightOf(c.input), c.palette, c.grade));
  for (double t : {0.0, 0.5}) {
    SCOPED_TRACE("t = " + std::to_string(t));
    EXPECT_TRUE(PixelsMatch(Render(t), [&](unsigned, unsigned) { return expected; }, kTolerance));
  }
}

// Lumas chosen to land in each third of the ramp and beyond both ends.
INSTANTIATE_TEST_SUITE_P(
    , HostLookFullFrameGrade,
    ::testing::Values(GradeCase{"FireBlack", 0, 1.0, {0, 0, 0, 255}},
                      GradeCase{"FireDarkGrey", 0, 1.0, {77, 77, 77, 255}},
                      GradeCase{"FireLightGrey", 0, 1.0, {153, 153, 153, 255}},
                      GradeCase{"FireSkin", 0, 1.0, {224, 172, 138, 255}},
                      GradeCase{"FireWhite", 0, 1.0, {255, 255, 255, 255}},
                      GradeCase{"FireBlue", 0, 1.0, {40, 60, 200, 255}},
                      GradeCase{"FireHalfTransparentOrange", 0, 1.0, {128, 64, 13, 128}},
                      GradeCase{"FireTransparent", 0, 1.0, {0, 0, 0, 0}},
                      GradeCase{"IceDarkGrey", 2, 1.0, {77, 77, 77, 255}},
                      GradeCase{"IceLightGrey", 2, 1.0, {153, 153, 153, 255}},
                      GradeCase{"IceSkin", 2, 1.0, {224, 172, 138, 255}},
                      GradeCase{"IceGreen", 2, 1.0, {20, 150, 30, 255}},
                      GradeCase{"RoseLightGrey", 1, 1.0, {153, 153, 153, 255}},
                      GradeCase{"VioletLightGrey", 3, 1.0, {153, 153, 153, 255}},
                      GradeCase{"GoldLightGrey", 4, 1.0, {153, 153, 153, 255}},
                      GradeCase{"FireHalfGradeSkin", 0, 0.5, {224, 172, 138, 255}},
                      GradeCase{"IceNoGradeGreen", 2, 0.0, {20, 150, 30, 255}}),
    CaseName<GradeCase>);

// ---------------------------------------------------------------------------
// "Grade" 0 keeps the person's own colours; only the mask's alpha applies.

struct PictureCase {
  const char* name;
  Image (*make)(unsigned width, unsigned height);
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class HostLookNoGrade : public HostRenderTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(HostLookNoGrade, OutputIsTheInputUnderTheMask) {
  Start(kWidth, kHeight);
  Set("Grade=0");
  Set("Edge_Width=0");
  Set("Petal_Speed=0");
  const Image input = GetParam().make(kWidth, kHeight);
  SetInput(input);
  ClearToSentinel(*driver);
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const Image out = Render(frame / 24.0);
    // Where the input alpha is 0.02 or below, the input stabilisation keeps
    // the previous frame's colour rather than trusting the current one (it
    // starts from nothing), so only the alpha and rgb <= a are certain there.
    EXPECT_TRUE(PixelsMatch(
        out,
        [&](unsigned x, unsigned y) {
          const Rgba8 in = input.At(x, y), got = out.At(x, y);
          const bool faint = in.a <= 5;
          return faint && std::max({got.r, got.g, got.b}) <= in.a ? Rgba8{got.r, got.g, got.b, in.a} : in;
        },
        kTolerance));
  }
}

INSTANTIATE_TEST_SUITE_P(
    , HostLookNoGrade,
    ::testing::Values(
        PictureCase{"UniformSkin", [](unsigned w, unsigned h) { return Uniform(w, h, {224, 172, 138, 255}); }},
        PictureCase{"UniformBlue", [](unsigned w, unsigned h) { return Uniform(w, h, {40, 60, 200, 255}); }},
        PictureCase{"LeftHalfGreen", [](unsigned w, unsigned h) { return LeftHalf(w, h, {20, 150, 30, 255}); }},
        PictureCase{"OpaqueRamp", OpaqueRamp}, PictureCase{"Performer", StillPerformer}),
    CaseName<PictureCase>);

// ---------------------------------------------------------------------------
// Petals and flowers appear only where their parameters let them.

class HostLookDecorations : public HostRenderTest {
 protected:
  static constexpr unsigned kW = 128, kH = 96;
  void SetUp() override {
    HostRenderTest::SetUp();
    if (HasFatalFailure()) return;
    Start(kW, kH);
    body = StillPerformer(kW, kH);
    SetInput(body);
    ClearToSentinel(*driver);
  }
  Image body;
};

TEST_F(HostLookDecorations, WithoutPetalsAndFlowersTheOutputIsTheBodyMask) {
  Set("Edge_Width=0");
  Set("Petal_Speed=0");
  Set("Petals=1");
  Set("Flower_Density=1");
  for (double t : {0.0, 1.0 / 24, 1.0, 2.5, 4.0}) {
    SCOPED_TRACE("t = " + std::to_string(t));
    const Image out = Render(t);
    EXPECT_TRUE(AlphaMatches(out, body, kTolerance));
    EXPECT_EQ(CoveredOutsideBody(out, body), 0u);
  }
}

TEST_F(HostLookDecorations, PetalsFallOutsideTheBodyOnlyWhileTheyHaveSpeed) {
  Set("Edge_Width=0");
  Set("Petals=1");
  for (double t : {0.5, 1.5, 3.0, 4.5}) {
    SCOPED_TRACE("t = " + std::to_string(t));
    const Image out = Render(t);
    EXPECT_GT(CoveredOutsideBody(out, body), 0u) << "no petal outside the body";
    EXPECT_TRUE(CoversTheBody(out, body));
    EXPECT_TRUE(ValidPremultiplied(out));
  }
  Set("Petal_Speed=0");
  for (double t : {5.0, 6.0}) {
    SCOPED_TRACE("petals off, t = " + std::to_string(t));
    const Image out = Render(t);
    EXPECT_EQ(CoveredOutsideBody(out, body), 0u);
    EXPECT_TRUE(AlphaMatches(out, body, kTolerance));
  }
}

TEST_F(HostLookDecorations, FlowersGrowAlongTheEdgeOnlyWithAnEdgeWidth) {
  Set("Petal_Speed=0");
  // Flower heads sit where the wide blur of the mask is near 0.5, so their
  // centres lie within a few pixels of the outline; a head reaches at most
  // 1.3 radii, the largest radius being 0.72 x 1.04 cells of 2 x 0.034 picture
  // heights (about 6.5 px at 96 px high). 16 px leaves room for concave parts
  // of the body where two blurred edges meet.
  const double reach = 16.0;
  for (double t : {0.0, 1.0, 2.0}) {
    SCOPED_TRACE("t = " + std::to_string(t));
    const Image out = Render(t);
    EXPECT_GT(CoveredOutsideBody(out, body), 0u) << "no flower reaches outside the body";
    EXPECT_TRUE(CoversTheBody(out, body));
    const size_t far = CountPixels(out, [&](unsigned x, unsigned y, Rgba8 c) {
      return body.At(x, y).a == 0 && c.a > kTolerance && DistanceToBody(body, x, y) > reach;
    });
    EXPECT_EQ(far, 0u) << "flower pixels farther than " << reach << " px from the body";
  }
  Set("Edge_Width=0");
  for (double t : {3.0, 4.0}) {
    SCOPED_TRACE("edge width 0, t = " + std::to_string(t));
    const Image out = Render(t);
    EXPECT_EQ(CoveredOutsideBody(out, body), 0u);
    EXPECT_TRUE(AlphaMatches(out, body, kTolerance));
  }
}

// ---------------------------------------------------------------------------
// Every output pixel is valid premultiplied colour (rgb <= a), and every
// pixel is written: the sentinel left anywhere would fail the same check.

class HostLookPremultiplied : public HostRenderTest, public ::testing::WithParamInterface<ParamSet> {};

TEST_P(HostLookPremultiplied, EveryPixelIsValidPremultipliedColour) {
  constexpr unsigned kW = 128, kH = 96;
  Start(kW, kH);
  for (const std::string& assignment : GetParam().assignments) Set(assignment);
  ClearToSentinel(*driver);
  for (int frame = 0; frame < 6; ++frame) {
    const double t = 0.2 * frame;
    SCOPED_TRACE("t = " + std::to_string(t));
    SetInput(fxhost::RenderPerformer(t, kW, kH));
    EXPECT_TRUE(ValidPremultiplied(Render(t), 1));
  }
}

INSTANTIATE_TEST_SUITE_P(, HostLookPremultiplied,
                         ::testing::Values(ParamSet{"Defaults", {}},
                                           ParamSet{"Volume3D", {"Volume_3D=1"}},
                                           ParamSet{"HalfScale", {"Render_Scale=50%"}},
                                           ParamSet{"ThreeQuarterScaleVolume3D", {"Render_Scale=75%", "Volume_3D=1"}},
                                           ParamSet{"LumaKey", {"Mask_Source=Luma Key"}},
                                           ParamSet{"FullFrame", {"Scope=Full Frame"}},
                                           ParamSet{"FullFrameVolume3D", {"Scope=Full Frame", "Volume_3D=1"}},
                                           ParamSet{"EveryDecorationRose",
                                                    {"Palette=Rose", "Edge_Width=1", "Flower_Density=1",
                                                     "Petals=1", "Petal_Speed=3", "Spin=3", "Wind=-1"}}),
                         CaseName<ParamSet>);

}  // namespace
}  // namespace hosttest
