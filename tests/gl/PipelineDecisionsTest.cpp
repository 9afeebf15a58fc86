// Which passes a frame runs and how its result reaches the host framebuffer.
#include <algorithm>
#include <cmath>
#include <vector>

#include "DrawCounter.h"
#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "TestEffects.h"
#include "effects/bloomvale/Bloomvale.h"

namespace {

using field_test::SetParam;

std::vector<RGBA> HalfCovered(int w, int h) {
  std::vector<RGBA> pixels(static_cast<size_t>(w) * h, RGBA{0, 0, 0, 0});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) pixels[static_cast<size_t>(y) * w + x] = {0.3f, 0.5f, 0.2f, 1.0f};
  return pixels;
}

class PipelineDecisions : public GLTest {};

TEST_F(PipelineDecisions, ExactlyOneDrawReachesTheHostFramebuffer) {
  struct Case {
    float renderScale;
    int width, height;
    bool offscreen;
  };
  const Case cases[] = {{0, 64, 36, false}, {1, 64, 36, false}, {2, 64, 36, true}, {3, 64, 36, true},
                        {3, 20, 20, true}};
  for (const Case& c : cases) {
    const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(c.width), static_cast<FFUInt32>(c.height)};
    Bloomvale effect;
    SetParam(effect, "Render_Scale", c.renderScale);
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    HostTarget target(c.width, c.height);
    InputTexture input(c.width, c.height, HalfCovered(c.width, c.height));
    for (int frame = 0; frame < 2; ++frame) {
      draw_counter::Reset();
      ASSERT_EQ(RenderFrame(effect, target, input, frame / 60.0), FF_SUCCESS);
      EXPECT_EQ(draw_counter::DrawsInto(target.Framebuffer()), 1) << "scale option " << c.renderScale;
      EXPECT_EQ(effect.LastFrame().drewOffscreen, c.offscreen);
      EXPECT_EQ(effect.LastFrame().blitted, c.offscreen);
      // Stabilisation (a tile decision, then the tiles; off-screen the pair
      // is smaller than the input: one full pass), mask, two blurs,
      // smoothing, two physics passes, four
      // flower-table passes, two quiet-tile passes, the main pass in five
      // draws (two marks, decorated, plain, copy) (+ blit); no motion field,
      // which Bloomvale does not read.
      EXPECT_EQ(draw_counter::Total(), 19) << "scale option " << c.renderScale;
    }
    // Every host pixel was replaced (the host target starts magenta).
    for (const RGBA& p : target.Read()) ASSERT_FALSE(p[0] > 0.9f && p[2] > 0.9f && p[1] < 0.1f);
    effect.DeInitGL();
  }
}

TEST_F(PipelineDecisions, StabilisationRunsForPersonSmoothingOrMotionReveal) {
  struct Case {
    float scope, edgeSmooth, motionMode, motion;
    bool stabilised;
    int draws;  // whole frame
  };
  const Case cases[] = {
      {1, 0.8f, 0, 1, true, 19},       // defaults (with the two quiet-tile passes; stabilisation in two draws)
      {1, 0.0f, 0, 1, false, 17},      // no smoothing wanted
      {1, 0.001f, 0, 1, false, 17},    // at the threshold: off
      {0, 0.8f, 0, 1, false, 14},      // full frame: no quiet tiles, every tile shown without a mark
      {0, 0.8f, 1, 1, true, 18},       // reveal feeds on the stabilised pair: stabilisation (two draws) + reveal (two passes)
      {1, 0.0f, 1, 1, true, 21},       // likewise with no smoothing, and quiet tiles
      {0, 0.8f, 1, 0.001f, false, 14}, // Motion at the threshold: reveal off
  };
  for (const Case& c : cases) {
    const FFGLViewportStruct viewport{0, 0, 48, 32};
    Bloomvale effect;
    SetParam(effect, "Scope", c.scope);
    SetParam(effect, "Edge_Smooth", c.edgeSmooth);
    SetParam(effect, "Motion_Mode", c.motionMode);
    SetParam(effect, "Motion", c.motion);
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    HostTarget target(48, 32);
    InputTexture input(48, 32, HalfCovered(48, 32));
    draw_counter::Reset();
    ASSERT_EQ(RenderFrame(effect, target, input, 0.0), FF_SUCCESS);
    EXPECT_EQ(effect.LastFrame().stabilised, c.stabilised)
        << c.scope << " " << c.edgeSmooth << " " << c.motionMode << " " << c.motion;
    EXPECT_EQ(draw_counter::Total(), c.draws)
        << c.scope << " " << c.edgeSmooth << " " << c.motionMode << " " << c.motion;
    effect.DeInitGL();
  }
}

TEST_F(PipelineDecisions, MainPassSeesTheSizeItDrawsAt) {
  // The effect writes its `resolution` uniform as bytes: x low, x high, y low, y high.
  TestEffectConfig config;
  config.source =
      "void main()\n{\n"
      "    vec2 r = resolution;\n"
      "    fragColor = vec4(mod(r.x, 256.0), floor(r.x / 256.0), mod(r.y, 256.0), floor(r.y / 256.0)) / 255.0;\n"
      "}\n";
  struct Case {
    float renderScale;
    int width, height;
    int expectedX, expectedY;
  };
  const Case cases[] = {
      {2, 1920, 1080, 1440, 810},  // 75%: drawn off-screen at the scaled size
      {3, 1920, 1080, 960, 540},   // 50%
      {1, 1920, 1080, 1920, 1080}, // full: straight into the host framebuffer
      {3, 20, 20, 16, 16},         // never below 16 pixels a side
  };
  for (const Case& c : cases) {
    const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(c.width), static_cast<FFUInt32>(c.height)};
    TestEffect effect(config);
    SetParam(effect, "Render_Scale", c.renderScale);
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS) << (Log().empty() ? "" : Log().back());
    HostTarget target(c.width, c.height);
    InputTexture input(16, 16, std::vector<RGBA>(16 * 16, RGBA{0.2f, 0.2f, 0.2f, 1.0f}));
    ASSERT_EQ(RenderFrame(effect, target, input, 0.0), FF_SUCCESS);
    const std::vector<RGBA> pixels = target.Read();
    const RGBA& centre = pixels[static_cast<size_t>(c.height / 2) * c.width + c.width / 2];
    auto byte = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
    EXPECT_EQ(byte(centre[0]) + 256 * byte(centre[1]), c.expectedX) << "scale option " << c.renderScale;
    EXPECT_EQ(byte(centre[2]) + 256 * byte(centre[3]), c.expectedY) << "scale option " << c.renderScale;
    effect.DeInitGL();
  }
}

TEST_F(PipelineDecisions, SettingsBeyondTheirRangesKeepTheFrameWhole) {
  // An opaque disc; with a zero flower cell the flower loop would divide by
  // zero and turn every pixel near the body into transparent black.
  const int w = 64, h = 48;
  std::vector<RGBA> disc(static_cast<size_t>(w) * h, RGBA{0, 0, 0, 0});
  int inside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::hypot(x + 0.5f - w / 2.0f, y + 0.5f - h / 2.0f) < 16.0f) {
        disc[static_cast<size_t>(y) * w + x] = {0.4f, 0.3f, 0.2f, 1.0f};
        ++inside;
      }
  struct Case {
    const char* name;
    float value;
  };
  const Case cases[] = {{"Flower_Size", 0.0f}, {"Flower_Size", -1.0f}, {"Edge_Smooth", -1.0f},
                        {"Edge_Smooth", 5.0f}, {"Motion_Sens", 5.0f},  {"Motion_Decay", 7.0f},
                        {"Inertia", 1e6f},     {"Palette", 99.0f},     {"Render_Scale", -3.0f},
                        {"Wind", 1e9f},        {"Petal_Speed", -1e9f}, {"Flower_Size", 1e9f}};
  for (const Case& c : cases) {
    const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(w), static_cast<FFUInt32>(h)};
    Bloomvale effect;
    SetParam(effect, c.name, c.value);
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    HostTarget target(w, h);
    InputTexture input(w, h, disc);
    for (int frame = 0; frame < 4; ++frame)
      ASSERT_EQ(RenderFrame(effect, target, input, frame / 30.0), FF_SUCCESS) << c.name << " " << c.value;
    const std::vector<RGBA> pixels = target.Read();
    int covered = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const RGBA& p = pixels[static_cast<size_t>(y) * w + x];
        EXPECT_LE(std::max({p[0], p[1], p[2]}), p[3] + 1.5f / 255) << c.name << " " << c.value;
        if (disc[static_cast<size_t>(y) * w + x][3] > 0 && p[3] > 0.9f) ++covered;
      }
    EXPECT_GE(covered, inside * 9 / 10) << c.name << " " << c.value << ": the body lost its colour";
    effect.DeInitGL();
  }
}

TEST_F(PipelineDecisions, FailsCleanlyWithoutUsableInputOrViewport) {
  const FFGLViewportStruct viewport{0, 0, 32, 32};
  Bloomvale effect;
  ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  HostTarget target(32, 32);
  InputTexture input(32, 32, HalfCovered(32, 32));
  FFGLTextureStruct zeroSized = input.Record();
  zeroSized.Width = 0;
  FFGLTextureStruct* none[] = {nullptr};
  FFGLTextureStruct* zero[] = {&zeroSized};
  struct Case {
    const char* label;
    ProcessOpenGLStruct frame;
  };
  const Case cases[] = {{"no inputs", {0, nullptr, target.Framebuffer()}},
                        {"null array", {1, nullptr, target.Framebuffer()}},
                        {"null input", {1, none, target.Framebuffer()}},
                        {"zero-sized input", {1, zero, target.Framebuffer()}}};
  for (const Case& c : cases) {
    target.Bind();
    draw_counter::Reset();
    ProcessOpenGLStruct frame = c.frame;
    EXPECT_EQ(effect.ProcessOpenGL(&frame), FF_FAIL) << c.label;
    EXPECT_EQ(draw_counter::Total(), 0) << c.label;
  }
  // A zero-sized live viewport draws nothing and fails.
  target.Bind();
  glViewport(0, 0, 0, 0);
  FFGLTextureStruct* inputs[] = {&input.Record()};
  ProcessOpenGLStruct frame{1, inputs, target.Framebuffer()};
  draw_counter::Reset();
  EXPECT_EQ(effect.ProcessOpenGL(&frame), FF_FAIL);
  EXPECT_EQ(draw_counter::DrawsInto(target.Framebuffer()), 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // And the instance still renders afterwards.
  EXPECT_EQ(RenderFrame(effect, target, input, 0.1), FF_SUCCESS);
  effect.DeInitGL();
}

}  // namespace
