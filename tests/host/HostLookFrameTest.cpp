// The frame as a host hands it over and takes it back, through plugMain:
// careless calls, the host framebuffer covered by exactly one draw at any
// render scale, and input textures allocated larger than their picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HostRenderFixture.h"
#include "LookReference.h"
#include "media/Performer.h"

namespace hosttest {
namespace {

constexpr unsigned kWidth = 96, kHeight = 64;

// ---------------------------------------------------------------------------
// Calls a careless host makes: each fails cleanly or renders a correct frame,
// never crashes, and hands the GL state back (the driver checks that on
// every call). The instance renders correctly afterwards.

enum class Expect {
  Failure,            // FF_FAIL and nothing drawn
  FailureOrValid,     // FF_FAIL and nothing drawn, or a frame of valid premultiplied colour
  FailureOrSuccess,   // either answer; nothing visible to check
  CorrectFrame,       // FF_SUCCESS and the correct frame
};

struct MisuseCase {
  const char* name;
  Expect expect;
  bool setClock = true;
  bool zeroViewport = false;
  // Fills the record from the valid input texture record.
  void (*make)(ProcessOpenGLStruct& record, FFGLTextureStruct& texture, FFGLTextureStruct** inputs);
};

void PrintTo(const MisuseCase& c, std::ostream* out) { *out << c.name; }

class HostLookMisuse : public HostRenderTest, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(HostLookMisuse, FailsCleanlyOrRendersCorrectly) {
  const MisuseCase& c = GetParam();
  Start(kWidth, kHeight);
  Set("Scope=Full Frame");
  Set("Petal_Speed=0");
  Set("Edge_Width=0");
  const Rgba8 grey{153, 153, 153, 255};
  SetInput(Uniform(kWidth, kHeight, grey));
  ClearToSentinel(*driver);
  const Rgba8 correct = OpaqueBytes(GradeColour(StraightOf(grey), 0));

  std::string error;
  if (c.setClock) {
    ASSERT_TRUE(driver->SetClock(fxhost::FrameClock::At(0.5), &error)) << error;
  }
  if (c.zeroViewport) driver->SetViewport(0, 0, 0, 0);
  FFGLTextureStruct texture = driver->InputRecord();
  FFGLTextureStruct* inputs[1] = {&texture};
  ProcessOpenGLStruct record{1, inputs, driver->HostFramebuffer()};
  c.make(record, texture, inputs);

  FFUInt32 result = 0x12345678u;
  ASSERT_TRUE(driver->Process(record, &result, &error)) << error;
  const Image out = driver->ReadOutput();
  const auto sentinel = [](unsigned, unsigned) { return kSentinel; };
  switch (c.expect) {
    case Expect::Failure:
      EXPECT_EQ(result, FF_FAIL);
      EXPECT_TRUE(PixelsMatch(out, sentinel, 0)) << "a failed call drew";
      break;
    case Expect::FailureOrValid:
      ASSERT_TRUE(result == FF_FAIL || result == FF_SUCCESS) << std::hex << result;
      if (result == FF_FAIL) {
        EXPECT_TRUE(PixelsMatch(out, sentinel, 0)) << "a failed call drew";
      } else {
        EXPECT_TRUE(ValidPremultiplied(out, 1));
      }
      break;
    case Expect::FailureOrSuccess:
      EXPECT_TRUE(result == FF_FAIL || result == FF_SUCCESS) << std::hex << result;
      break;
    case Expect::CorrectFrame:
      EXPECT_EQ(result, FF_SUCCESS);
      EXPECT_TRUE(PixelsMatch(out, [&](unsigned, unsigned) { return correct; }, kTolerance));
      break;
  }

  // A proper frame afterwards.
  driver->SetViewport(0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight));
  SCOPED_TRACE("the next proper frame");
  EXPECT_TRUE(PixelsMatch(Render(1.0), [&](unsigned, unsigned) { return correct; }, kTolerance));
}

INSTANTIATE_TEST_SUITE_P(
    , HostLookMisuse,
    ::testing::Values(
        MisuseCase{"NoInputCount", Expect::Failure, true, false,
                   [](ProcessOpenGLStruct& r, FFGLTextureStruct&, FFGLTextureStruct**) { r.numInputTextures = 0; }},
        MisuseCase{"NullInputArray", Expect::Failure, true, false,
                   [](ProcessOpenGLStruct& r, FFGLTextureStruct&, FFGLTextureStruct**) { r.inputTextures = nullptr; }},
        MisuseCase{"NullInputPointer", Expect::Failure, true, false,
                   [](ProcessOpenGLStruct&, FFGLTextureStruct&, FFGLTextureStruct** in) { in[0] = nullptr; }},
        MisuseCase{"ZeroSizedInputRecord", Expect::FailureOrValid, true, false,
                   [](ProcessOpenGLStruct&, FFGLTextureStruct& tex, FFGLTextureStruct**) {
                     tex.Width = tex.Height = tex.HardwareWidth = tex.HardwareHeight = 0;
                   }},
        MisuseCase{"ZeroHardwareSize", Expect::FailureOrValid, true, false,
                   [](ProcessOpenGLStruct&, FFGLTextureStruct& tex, FFGLTextureStruct**) {
                     tex.HardwareWidth = tex.HardwareHeight = 0;
                   }},
        MisuseCase{"TextureNameZero", Expect::FailureOrValid, true, false,
                   [](ProcessOpenGLStruct&, FFGLTextureStruct& tex, FFGLTextureStruct**) { tex.Handle = 0; }},
        MisuseCase{"ZeroSizedViewport", Expect::FailureOrSuccess, true, true,
                   [](ProcessOpenGLStruct&, FFGLTextureStruct&, FFGLTextureStruct**) {}},
        MisuseCase{"BeforeAnySetTime", Expect::CorrectFrame, false, false,
                   [](ProcessOpenGLStruct&, FFGLTextureStruct&, FFGLTextureStruct**) {}}),
    CaseName<MisuseCase>);

// ---------------------------------------------------------------------------
// Exactly one draw reaches the host framebuffer, and it covers the live
// viewport whatever the render scale: no host clear colour is left inside it,
// and nothing is drawn outside it.

struct CoverageCase {
  const char* name;
  unsigned width, height;  // host framebuffer, and the declared viewport
  int viewport[4];         // live viewport; width 0 = the whole framebuffer
  const char* scale;
  bool fullFrame;          // else Person with an empty picture
};

void PrintTo(const CoverageCase& c, std::ostream* out) { *out << c.name; }

class HostLookCoverage : public HostRenderTest, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(HostLookCoverage, TheFrameCoversTheViewportAndNothingElse) {
  const CoverageCase& c = GetParam();
  Start(c.width, c.height);
  int viewport[4] = {0, 0, static_cast<int>(c.width), static_cast<int>(c.height)};
  if (c.viewport[2] > 0) std::copy(c.viewport, c.viewport + 4, viewport);
  driver->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  Set(std::string("Render_Scale=") + c.scale);
  Set("Petal_Speed=0");
  Set("Edge_Width=0");
  const Rgba8 grey{153, 153, 153, 255};
  if (c.fullFrame) {
    Set("Scope=Full Frame");
    SetInput(Uniform(c.width, c.height, grey));
  } else {
    SetInput(Uniform(c.width, c.height, kTransparent));
  }
  ClearToSentinel(*driver);
  const Rgba8 inside = c.fullFrame ? OpaqueBytes(GradeColour(StraightOf(grey), 0)) : kTransparent;
  const auto expected = [&](unsigned x, unsigned y) {
    const bool in = int(x) >= viewport[0] && int(x) < viewport[0] + viewport[2] && int(y) >= viewport[1] &&
                    int(y) < viewport[1] + viewport[3];
    return in ? inside : kSentinel;
  };
  for (double t : {0.0, 1.0 / 24, 2.0 / 24}) {
    SCOPED_TRACE("t = " + std::to_string(t));
    EXPECT_TRUE(PixelsMatch(Render(t), expected, kTolerance));
  }
}

INSTANTIATE_TEST_SUITE_P(
    , HostLookCoverage,
    ::testing::Values(CoverageCase{"AutoFullFrame", 96, 64, {0, 0, 0, 0}, "Auto", true},
                      CoverageCase{"FullFullFrame", 96, 64, {0, 0, 0, 0}, "Full", true},
                      CoverageCase{"ThreeQuarterFullFrame", 96, 64, {0, 0, 0, 0}, "75%", true},
                      CoverageCase{"HalfFullFrame", 96, 64, {0, 0, 0, 0}, "50%", true},
                      CoverageCase{"ThreeQuarterEmptyPerson", 96, 64, {0, 0, 0, 0}, "75%", false},
                      CoverageCase{"HalfEmptyPerson", 96, 64, {0, 0, 0, 0}, "50%", false},
                      CoverageCase{"HalfOfTwentySquare", 20, 20, {0, 0, 0, 0}, "50%", true},
                      CoverageCase{"FullOffsetViewport", 128, 80, {16, 8, 96, 64}, "Full", true},
                      CoverageCase{"HalfOffsetViewport", 128, 80, {16, 8, 96, 64}, "50%", true},
                      CoverageCase{"HalfOffsetViewportEmptyPerson", 128, 80, {16, 8, 96, 64}, "50%", false}),
    CaseName<CoverageCase>);

// ---------------------------------------------------------------------------
// An input texture allocated larger than its picture (as hosts with padded
// textures hand it over), the hidden part bright opaque red: none of it may
// reach the output. The same frames with a tightly fitting texture are the
// reference.

struct PaddedCase {
  const char* name;
  std::vector<std::string> assignments;
  Image (*make)(unsigned width, unsigned height);
  bool outputIsInput;  // Grade 0, no decorations: the output must be the picture itself
};

void PrintTo(const PaddedCase& c, std::ostream* out) { *out << c.name; }

class HostLookPaddedInput : public HostRenderTest, public ::testing::WithParamInterface<PaddedCase> {};

TEST_P(HostLookPaddedInput, HiddenTexelsNeverReachTheOutput) {
  const PaddedCase& c = GetParam();
  const Image picture = c.make(kWidth, kHeight);
  const Rgba8 red{255, 0, 0, 255};
  std::string error;

  // Tight reference first, on its own instance.
  fxhost::FrameDriver tight(plugin);
  ASSERT_TRUE(tight.Start(kWidth, kHeight, &error)) << error;
  for (const std::string& assignment : c.assignments) ASSERT_TRUE(tight.Set(assignment, &error)) << error;
  ASSERT_TRUE(tight.SetInput(picture, &error)) << error;

  Start(kWidth, kHeight);
  for (const std::string& assignment : c.assignments) Set(assignment);
  ASSERT_TRUE(driver->SetInput(picture, kWidth + 37, kHeight + 29, red, &error)) << error;
  ClearToSentinel(*driver);

  for (int frame = 0; frame < 4; ++frame) {
    const double t = frame / 24.0;
    SCOPED_TRACE("t = " + std::to_string(t));
    Image reference;
    ASSERT_TRUE(tight.RenderFrame(fxhost::FrameClock::At(t), reference, &error)) << error;
    const Image padded = Render(t);
    EXPECT_TRUE(PixelsMatch(padded, reference, kTolerance)) << "padded texture against a tight one";
    if (c.outputIsInput) {
      EXPECT_TRUE(PixelsMatch(padded, picture, kTolerance)) << "output against the picture";
    }
    const size_t reddish = CountPixels(padded, [](unsigned, unsigned, Rgba8 p) {
      return p.a > 200 && p.r > 200 && p.g < 40 && p.b < 40;
    });
    EXPECT_EQ(reddish, CountPixels(reference, [](unsigned, unsigned, Rgba8 p) {
                return p.a > 200 && p.r > 200 && p.g < 40 && p.b < 40;
              })) << "bright red pixels that the tight texture does not give";
  }
}

INSTANTIATE_TEST_SUITE_P(
    , HostLookPaddedInput,
    ::testing::Values(PaddedCase{"FullFrameNoGrade", {"Scope=Full Frame", "Grade=0"}, OpaqueRamp, true},
                      PaddedCase{"PersonNoGrade", {"Grade=0", "Edge_Width=0", "Petal_Speed=0"}, OpaqueRamp, true},
                      PaddedCase{"FullFrameGraded", {"Scope=Full Frame"}, OpaqueRamp, false},
                      PaddedCase{"FullFrameHalfScale", {"Scope=Full Frame", "Grade=0", "Render_Scale=50%"},
                                 OpaqueRamp, false},
                      PaddedCase{"PerformerDefaults", {}, [](unsigned w, unsigned h) { return fxhost::RenderPerformer(0.3, w, h); }, false},
                      PaddedCase{"EmptyPersonNoSmoothing",
                                 {"Edge_Smooth=0", "Edge_Width=1", "Flower_Density=1", "Petals=1", "Petal_Speed=3"},
                                 [](unsigned w, unsigned h) { return Uniform(w, h, kTransparent); }, true},
                      PaddedCase{"EmptyPersonEveryDecoration",
                                 {"Edge_Width=1", "Flower_Density=1", "Petals=1", "Petal_Speed=3"},
                                 [](unsigned w, unsigned h) { return Uniform(w, h, kTransparent); }, true}),
    CaseName<PaddedCase>);

}  // namespace
}  // namespace hosttest
