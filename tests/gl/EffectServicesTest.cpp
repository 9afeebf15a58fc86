// History, pre-pass and state through a test effect that turns them on:
// what the main pass receives, frame by frame, read back from a float host
// framebuffer.
#include <cmath>
#include <string>
#include <vector>

#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "TestEffects.h"

namespace {

using field_test::SetParam;

class EffectServices : public GLTest {};

std::vector<RGBA> Solid(int width, int height, RGBA colour) {
  return std::vector<RGBA>(static_cast<size_t>(width) * height, colour);
}

const RGBA& At(const std::vector<RGBA>& pixels, int width, int x, int y) {
  return pixels[static_cast<size_t>(y) * width + x];
}

void ExpectColour(const RGBA& got, const RGBA& want, const std::string& what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1e-6f) << what << " channel " << c;
}

// The lower half shows echoAt(0..3) in four bands, the upper half each
// band's age and the count. (The effect keeps its coordinate: no inertia.)
constexpr const char* kHistoryProbe =
    "void main()\n{\n"
    "    vec2 uv = i_uv / maxUV;\n"
    "    int band = int(uv.x * 4.0);\n"
    "    if (uv.y < 0.5) fragColor = echoAt(band, uv);\n"
    "    else fragColor = vec4(echoAge[band], float(echoCount), 0.0, 1.0);\n"
    "}\n";

TEST_F(EffectServices, HistoryShowsTheCapturesNewestFirst) {
  constexpr int kWidth = 64, kHeight = 32;
  const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
  const RGBA colours[] = {{51 / 255.f, 0, 0, 1},   {0, 102 / 255.f, 0, 1}, {0, 0, 153 / 255.f, 1},
                          {1, 204 / 255.f, 0, 1},  {0, 1, 1, 1},           {1, 1, 1, 1}};
  enum { A, B, C, D, E, F };
  const struct {
    const char* what;
    double time;
    int input;
    int shown[4];
    float ages[4];
  } frames[] = {
      {"the first capture fills every slot", 0.0, A, {A, A, A, A}, {0, 0, 0, 0}},
      {"B", 0.25, B, {B, A, A, A}, {0, 0.25f, 0.25f, 0.25f}},
      {"C", 0.5, C, {C, B, A, A}, {0, 0.25f, 0.5f, 0.5f}},
      {"D: the oldest is repeated", 0.75, D, {D, C, B, B}, {0, 0.25f, 0.5f, 0.5f}},
      {"E comes before the delay: not captured", 0.8125, E, {D, C, B, B}, {0.0625f, 0.3125f, 0.5625f, 0.5625f}},
      {"time jumps back: F fills every slot", 0.125, F, {F, F, F, F}, {0, 0, 0, 0}},
      {"a pause above 1.5 s refills too", 1.75, A, {A, A, A, A}, {0, 0, 0, 0}},
  };
  TestEffectConfig config;
  config.source = kHistoryProbe;
  config.historyFrames = 3;
  TestEffect effect(config);
  ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  HostTarget target(kWidth, kHeight, HostTarget::Format::Float);
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.what);
    InputTexture input(kWidth, kHeight, Solid(kWidth, kHeight, colours[frame.input]));
    ASSERT_EQ(RenderFrame(effect, target, input, frame.time), FF_SUCCESS);
    EXPECT_EQ(effect.Resources().historySize, (render_scale::Size{32, 16}));
    const std::vector<RGBA> pixels = target.Read();
    for (int band = 0; band < 4; ++band) {
      const int x = band * 16 + 8;
      ExpectColour(At(pixels, kWidth, x, 8), colours[frame.shown[band]], "echoTex" + std::to_string(band));
      const RGBA& ageAndCount = At(pixels, kWidth, x, 24);
      EXPECT_NEAR(ageAndCount[0], frame.ages[band], 1e-6f) << "echoAge " << band;
      EXPECT_EQ(ageAndCount[1], 3.0f) << "echoCount";
    }
  }
  effect.DeInitGL();
}

TEST_F(EffectServices, DelayParameterSetsTheCaptureInterval) {
  constexpr int kWidth = 64, kHeight = 32;
  const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
  TestEffectConfig config;
  config.source = kHistoryProbe;
  config.historyFrames = 2;
  config.ownRangeParams = {"Delay"};
  TestEffect effect(config);
  SetParam(effect, "Delay", 0.5f);
  ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  HostTarget target(kWidth, kHeight, HostTarget::Format::Float);
  const RGBA red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
  const struct {
    double time;
    RGBA input, newest;
  } frames[] = {{0.0, red, red}, {0.25, green, red}, {0.5, blue, blue}};
  for (const auto& frame : frames) {
    InputTexture input(kWidth, kHeight, Solid(kWidth, kHeight, frame.input));
    ASSERT_EQ(RenderFrame(effect, target, input, frame.time), FF_SUCCESS);
    ExpectColour(At(target.Read(), kWidth, 8, 8), frame.newest, "newest at t = " + std::to_string(frame.time));
  }
  // Below its floor of 0.02 s the delay counts as 0.02 s.
  SetParam(effect, "Delay", 0.0f);
  InputTexture input(kWidth, kHeight, Solid(kWidth, kHeight, green));
  ASSERT_EQ(RenderFrame(effect, target, input, 0.51), FF_SUCCESS);
  ExpectColour(At(target.Read(), kWidth, 8, 8), blue, "10 ms later");
  ASSERT_EQ(RenderFrame(effect, target, input, 0.53), FF_SUCCESS);
  ExpectColour(At(target.Read(), kWidth, 8, 8), green, "30 ms later");

  // A delay above the 1.5 s pause: frames keep coming, so a due capture
  // takes one slot and the older capture stays (a pause is a gap between frames).
  SetParam(effect, "Delay", 2.0f);
  for (double t = 0.8; t < 2.5; t += 0.25) {
    InputTexture next(kWidth, kHeight, Solid(kWidth, kHeight, red));
    ASSERT_EQ(RenderFrame(effect, target, next, t), FF_SUCCESS);
  }
  InputTexture last(kWidth, kHeight, Solid(kWidth, kHeight, blue));
  ASSERT_EQ(RenderFrame(effect, target, last, 2.55), FF_SUCCESS);  // 2.02 s after the capture at 0.53
  const std::vector<RGBA> pixels = target.Read();
  ExpectColour(At(pixels, kWidth, 8, 8), blue, "newest after a 2 s delay");
  ExpectColour(At(pixels, kWidth, 24, 8), green, "the capture before it, kept");
  effect.DeInitGL();
}

TEST_F(EffectServices, StatePassesRunInOrderAndClearAfterJumpsAndPauses) {
  // Per pass: r counts passes, g records the order of stateIter as base-4
  // digits, b the pass's stateDt; the main pass shows the state and its own stateDt.
  TestEffectConfig config;
  config.enableState = true;
  config.stateIterations = 3;
  config.source =
      "#ifdef FX_STATE\n"
      "vec4 fxState(vec2 p)\n{\n"
      "    vec4 previous = stateCell(p);\n"
      "    return vec4(previous.r + 1.0, previous.g * 4.0 + float(stateIter + 1), stateDt, 0.0);\n"
      "}\n#endif\n"
      "void main()\n{\n    vec4 s = stateCell(i_uv / maxUV);\n    fragColor = vec4(s.rgb, stateDt);\n}\n";
  TestEffect effect(config);
  constexpr int kWidth = 40, kHeight = 24;
  const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
  ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  HostTarget target(kWidth, kHeight, HostTarget::Format::Float);
  InputTexture input(kWidth, kHeight, Solid(kWidth, kHeight, {0.5f, 0.5f, 0.5f, 1}));
  const struct {
    const char* what;
    double time;
    float passes, order, dt;
  } frames[] = {
      {"first frame: cleared, 1/60 s", 1.0, 3, 27, 1.0f / 60},          // digits 1, 2, 3
      {"20 ms later: kept", 1.02, 6, 27 * 64 + 27, 0.02f},             // 1755
      {"time jumps back: cleared", 0.5, 3, 27, 1.0f / 60},
      {"1 ms later: the step is at least 1/240 s", 0.501, 6, 1755, 1.0f / 240},
      {"a pause of 1.5 s: cleared", 2.001, 3, 27, 1.0f / 60},
      {"0.5 s later: the step is at most 1/15 s", 2.501, 6, 1755, 1.0f / 15},
  };
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.what);
    ASSERT_EQ(RenderFrame(effect, target, input, frame.time), FF_SUCCESS);
    EXPECT_EQ(effect.Resources().stateSize, (render_scale::Size{kWidth, kHeight}));
    const std::vector<RGBA> pixels = target.Read();
    for (const RGBA& p : {pixels.front(), pixels.back()}) {
      EXPECT_EQ(p[0], frame.passes);
      EXPECT_EQ(p[1], frame.order);
      EXPECT_NEAR(p[2], frame.dt, 2e-5f);  // stored as a half float
      EXPECT_FLOAT_EQ(p[3], frame.dt);     // the main pass's own uniform
    }
  }
  effect.DeInitGL();
}

TEST_F(EffectServices, PrePassRunsAtItsSizeAndFeedsStateAndMainPass) {
  // The pre pass writes its own texel size (inverted) and resolution; the
  // state pass writes what it sees of the pre target and its resolution;
  // the main pass shows, left to right: the pre target's size and its own
  // preTexel (inverted), the pre target's content, the state's content.
  TestEffectConfig config;
  config.enablePre = true;
  config.enableState = true;
  config.ownRangeParams = {};
  config.source =
      "#ifdef FX_PRE\n"
      "vec4 fxPre(vec2 p) { return vec4(1.0 / preTexel, resolution); }\n"
      "#endif\n"
      "#ifdef FX_STATE\n"
      "vec4 fxState(vec2 p) { return vec4(preCell(p).rg, 1.0 / preTexel.x, resolution.x); }\n"
      "#endif\n"
      "void main()\n{\n"
      "    vec2 uv = i_uv / maxUV;\n"
      "    if (uv.x < 1.0 / 3.0) fragColor = vec4(vec2(textureSize(preTex, 0)), 1.0 / preTexel);\n"
      "    else if (uv.x < 2.0 / 3.0) fragColor = preCell(uv);\n"
      "    else fragColor = stateCell(uv);\n"
      "}\n";
  const struct {
    const char* what;
    int width, height;
    float renderScale;  // option index
    int preWidth, preHeight;
    int scaledWidth, scaledHeight;
  } cases[] = {
      {"720p: full size", 1280, 720, 1, 1280, 720, 1280, 720},
      {"1080p: 720 rows", 1920, 1080, 1, 1280, 720, 1920, 1080},
      {"1080p at 50%: the scaled output's full size", 1920, 1080, 3, 960, 540, 960, 540},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestEffect effect(config);
    SetParam(effect, "Render_Scale", c.renderScale);
    const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(c.width), static_cast<FFUInt32>(c.height)};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    HostTarget target(c.width, c.height, HostTarget::Format::Float);
    InputTexture input(64, 36, Solid(64, 36, {0.5f, 0.5f, 0.5f, 1}));
    ASSERT_EQ(RenderFrame(effect, target, input, 0.0), FF_SUCCESS);
    EXPECT_EQ(effect.Resources().preSize, (render_scale::Size{c.preWidth, c.preHeight}));
    const std::vector<RGBA> pixels = target.Read();
    effect.DeInitGL();
    // A scaled main pass goes through an 8-bit target: only full-size frames carry the values.
    if (c.renderScale != 1) continue;
    const int y = c.height / 2;
    const RGBA sizes = At(pixels, c.width, c.width / 6, y);
    const RGBA pre = At(pixels, c.width, c.width / 2, y);
    const RGBA state = At(pixels, c.width, c.width * 5 / 6, y);
    const float pw = static_cast<float>(c.preWidth), ph = static_cast<float>(c.preHeight);
    EXPECT_EQ(sizes[0], pw);
    EXPECT_EQ(sizes[1], ph);
    EXPECT_NEAR(sizes[2], pw, pw * 1e-6f);
    EXPECT_NEAR(sizes[3], ph, ph * 1e-6f);
    // Integers up to 2048 are exact in a half float.
    EXPECT_EQ(pre[0], pw);
    EXPECT_EQ(pre[1], ph);
    EXPECT_EQ(pre[2], static_cast<float>(c.scaledWidth));
    EXPECT_EQ(pre[3], static_cast<float>(c.scaledHeight));
    EXPECT_EQ(state[0], pw);
    EXPECT_EQ(state[1], ph);
    EXPECT_EQ(state[2], pw);
    EXPECT_EQ(state[3], static_cast<float>(c.width));  // the state pass sees the live viewport
  }
}

}  // namespace
