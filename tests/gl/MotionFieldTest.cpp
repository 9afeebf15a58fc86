// The motion field and the motion reveal on llvmpipe: the passes driven
// directly against CPU references of one step, and the reveal blend and the
// frame-rate independent decay through whole instances.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "TestEffects.h"
#include "effects/bloomvale/Bloomvale.h"
#include "fields/MotionField.h"
#include "gpu/Pass.h"
#include "gpu/PingPong.h"
#include "gpu/ProgramCache.h"

namespace shaders {
extern const char kQuadVS[];
extern const char kMotionFS[];
extern const char kRevealChangeFS[];
extern const char kRevealFS[];
}  // namespace shaders

namespace {

using field_test::Luma;
using field_test::ReadTarget;
using field_test::SmoothStep;
using field_test::ToUnorm8;
using field_test::UploadTarget;

constexpr int kFieldW = 480;
constexpr int kFieldH = 16;
constexpr float kStep60 = 1.0f / 60.0f;

size_t At(int x, int y, int width) { return static_cast<size_t>(y) * width + x; }

RGBA Grey(float level, float alpha = 1.0f) { return {level * alpha, level * alpha, level * alpha, alpha}; }

// ---------------------------------------------------------------------------
// Motion field

// Field-resolution luma of an input twice the field size: the four quadrant
// taps of a field texel land on the centres of its 2 x 2 input texels.
std::vector<float> FieldLuma(const std::vector<RGBA>& input, int inputWidth) {
  std::vector<float> lc(kFieldW * kFieldH);
  for (int y = 0; y < kFieldH; ++y)
    for (int x = 0; x < kFieldW; ++x) {
      float sum = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const RGBA& c = input[At(2 * x + dx, 2 * y + dy, inputWidth)];
          sum += Luma(c[0], c[1], c[2]);
        }
      lc[At(x, y, kFieldW)] = sum / 4;
    }
  return lc;
}

// One motion step from the previous field (as stored) and this frame's luma.
std::vector<RGBA> MotionStep(const std::vector<RGBA>& prev, const std::vector<float>& lc, float sens,
                             float decay, float warm) {
  std::vector<RGBA> out(prev.size());
  const float thr = 0.14f + (0.012f - 0.14f) * sens;
  auto r = [&](int x, int y) {
    return prev[At(std::clamp(x, 0, kFieldW - 1), std::clamp(y, 0, kFieldH - 1), kFieldW)][0];
  };
  for (int y = 0; y < kFieldH; ++y)
    for (int x = 0; x < kFieldW; ++x) {
      const RGBA& p = prev[At(x, y, kFieldW)];
      const float l = lc[At(x, y, kFieldW)];
      const float raw = SmoothStep(thr, 2.5f * thr + 0.02f, std::fabs(l - p[2])) * warm;
      const float nb = 0.25f * (r(x + 1, y) + r(x - 1, y) + r(x, y + 1) + r(x, y - 1));
      out[At(x, y, kFieldW)] = {std::max(raw, (p[0] + (nb - p[0]) * 0.5f) * decay), raw, l, 1.0f};
    }
  return out;
}

// Half-float storage, plus the steep threshold ramp turning the luma's float
// rounding into a little more where it is steep.
void ExpectFieldNear(const std::vector<RGBA>& got, const std::vector<RGBA>& want, float absolute,
                     const std::string& what) {
  ASSERT_EQ(got.size(), want.size());
  int bad = 0;
  for (size_t i = 0; i < got.size(); ++i)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(got[i][c] - want[i][c]) > absolute + 1e-3f * std::fabs(want[i][c]) && ++bad <= 5)
        ADD_FAILURE() << what << ": texel (" << i % kFieldW << ", " << i / kFieldW << ") channel " << c
                      << " is " << got[i][c] << ", expected " << want[i][c];
  EXPECT_EQ(bad, 0) << what;
}

class MotionField : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(program_cache::Build(program, shaders::kQuadVS, "", shaders::kMotionFS));
    ASSERT_TRUE(quad.Initialise());
    ASSERT_TRUE(pair.Recreate(kFieldW, kFieldH, GL_RGBA16F));
    ClearTarget(pair.targets[0]);
    ClearTarget(pair.targets[1]);
  }
  void TearDown() override {
    program_cache::Release(program);
    quad.Release();
    pair.Release();
    GLTest::TearDown();
  }

  // An input of 2 x 2 texels per field texel, maxUV 1.
  GLuint Input(const std::vector<RGBA>& texels) { return MakeTexture(2 * kFieldW, 2 * kFieldH, texels); }
  std::vector<RGBA> Run(GLuint input, float sens, float decay) {
    fields::RunMotion(program, pair, quad, {input, 1.0f, 1.0f, sens, decay});
    return ReadTarget(pair.Newest());
  }
  // Puts a previous result in place and leaves the warm-up behind.
  void PlaceHistory(const std::vector<RGBA>& field) {
    UploadTarget(pair.Newest(), field);
    pair.warmup = 0;
  }

  ffglex::FFGLShader program;
  ffglex::FFGLScreenQuad quad;
  PingPong pair;
};

TEST_F(MotionField, LumaIsTheMeanOfFourPremultipliedTapsOfTheVisiblePicture) {
  // The visible 960 x 32 picture sits in a 1024 x 64 allocation whose hidden
  // part is opaque white; random premultiplied colours, some half transparent.
  const int hw = 1024, hh = 64, w = 2 * kFieldW, h = 2 * kFieldH;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<RGBA> allocation(hw * hh, RGBA{1, 1, 1, 1});
  std::vector<RGBA> visible(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float a = unit(random) < 0.3f ? 0.5f : 1.0f;
      const RGBA c = {unit(random) * a, unit(random) * a, unit(random) * a, a};
      visible[At(x, y, w)] = allocation[At(x, y, hw)] = c;
    }
  fields::RunMotion(program, pair, quad,
                    {MakeTexture(hw, hh, allocation), float(w) / hw, float(h) / hh, 0.6f, 0.92f});
  const std::vector<RGBA> got = ReadTarget(pair.Newest());
  // Warm-up: no motion yet, whatever the change from the cleared pair.
  ExpectFieldNear(got, MotionStep(std::vector<RGBA>(got.size(), RGBA{0, 0, 0, 0}), FieldLuma(visible, w), 0.6f,
                                  0.92f, 0.0f),
                  1e-4f, "first frame");
}

TEST_F(MotionField, OnlyChangesOfPremultipliedLumaCount) {
  // Left half black, right half mid grey; then the alpha of both drops to 0.2.
  std::vector<RGBA> before(4 * kFieldW * kFieldH), after(before.size());
  for (int y = 0; y < 2 * kFieldH; ++y)
    for (int x = 0; x < 2 * kFieldW; ++x) {
      const float level = x < kFieldW ? 0.0f : 0.5f;
      before[At(x, y, 2 * kFieldW)] = Grey(level, 1.0f);
      after[At(x, y, 2 * kFieldW)] = Grey(level, 0.2f);
    }
  const GLuint first = Input(before), second = Input(after);
  for (int i = 0; i < 3; ++i) Run(first, 0.6f, 0.92f);  // warm-up and one still frame
  ASSERT_EQ(pair.warmup, 0);
  const std::vector<RGBA> prev = ReadTarget(pair.Newest());
  const std::vector<RGBA> got = Run(second, 0.6f, 0.92f);
  ExpectFieldNear(got, MotionStep(prev, FieldLuma(after, 2 * kFieldW), 0.6f, 0.92f, 1.0f), 2e-3f,
                  "alpha drop");
  // The black half's alpha change is invisible; the grey half lost 0.4 of luma.
  EXPECT_EQ(got[At(100, 8, kFieldW)][1], 0.0f);
  EXPECT_NEAR(got[At(400, 8, kFieldW)][1], 1.0f, 1e-3f);
}

TEST_F(MotionField, WarmUpFramesGiveNoRawMotionAndNoHistory) {
  // Alternating inputs far apart in luma; a fresh pair counts two frames down.
  std::vector<RGBA> dark(4 * kFieldW * kFieldH, Grey(0.1f)), bright(dark.size(), Grey(0.8f));
  const GLuint inputs[2] = {Input(dark), Input(bright)};
  ASSERT_EQ(pair.warmup, 2);
  for (int frame = 0; frame < 2; ++frame) {
    for (const RGBA& p : Run(inputs[frame % 2], 1.0f, 0.99f)) {
      ASSERT_EQ(p[0], 0.0f) << "frame " << frame;
      ASSERT_EQ(p[1], 0.0f) << "frame " << frame;
    }
  }
  EXPECT_EQ(pair.warmup, 0);
  // The third frame sees the change from bright back to dark.
  for (const RGBA& p : Run(inputs[0], 1.0f, 0.99f)) {
    ASSERT_NEAR(p[1], 1.0f, 1e-3f);
    ASSERT_NEAR(p[0], 1.0f, 1e-3f);
    ASSERT_NEAR(p[2], 0.1f, 1e-3f);
  }
}

// A still picture of luma 0.4 and a history with a spike, a block and a
// corner spike (the edge repeats its border texels).
std::vector<RGBA> HistoryOverStillPicture() {
  std::vector<RGBA> field(kFieldW * kFieldH, RGBA{0, 0, 0.4f, 1});
  field[At(100, 8, kFieldW)][0] = 1.0f;
  for (int y = 3; y < 13; ++y)
    for (int x = 300; x < 310; ++x) field[At(x, y, kFieldW)][0] = 0.8f;
  field[At(0, 0, kFieldW)][0] = 0.6f;
  return field;
}

TEST_F(MotionField, StillInputDecaysAndSpreadsEachFrame) {
  const std::vector<RGBA> history = HistoryOverStillPicture();
  PlaceHistory(history);
  const GLuint still = Input(std::vector<RGBA>(4 * kFieldW * kFieldH, Grey(0.4f)));
  const std::vector<float> lc(kFieldW * kFieldH, 0.4f);
  const float decay = fields::MotionDecay(0.92f, kStep60);
  ASSERT_NEAR(decay, 0.92f, 1e-6f);

  std::vector<RGBA> prev = ReadTarget(pair.Newest());
  float previousTotal = 0;
  for (const RGBA& p : prev) previousTotal += p[0];
  for (int frame = 0; frame < 6; ++frame) {
    const std::vector<RGBA> got = Run(still, 0.6f, decay);
    ExpectFieldNear(got, MotionStep(prev, lc, 0.6f, decay, 1.0f), 1e-4f, "frame " + std::to_string(frame));
    if (frame == 0) {
      // The spike keeps half of itself and gives an eighth to each neighbour.
      EXPECT_NEAR(got[At(100, 8, kFieldW)][0], 0.5f * 0.92f, 1e-3f);
      EXPECT_NEAR(got[At(101, 8, kFieldW)][0], 0.125f * 0.92f, 1e-3f);
      EXPECT_NEAR(got[At(100, 7, kFieldW)][0], 0.125f * 0.92f, 1e-3f);
      // Not along the diagonal (up to the sampler's sub-texel rounding).
      EXPECT_NEAR(got[At(101, 9, kFieldW)][0], 0.0f, 1e-4f);
      // Deep in the block nothing spreads: only the decay.
      EXPECT_NEAR(got[At(305, 8, kFieldW)][0], 0.8f * 0.92f, 1e-3f);
    }
    // Away from the border the spreading moves the trail without adding to
    // it: the total falls by the decay (the corner spike leaks a little less).
    float total = 0;
    for (const RGBA& p : got) {
      ASSERT_EQ(p[1], 0.0f);
      total += p[0];
    }
    EXPECT_NEAR(total, previousTotal * decay, 0.6f * 2e-2f + 1e-3f * total) << "frame " << frame;
    previousTotal = total;
    prev = got;
  }
}

TEST_F(MotionField, ZeroDecayKeepsOnlyThisFramesMotion) {
  for (float step : {kStep60, 1.0f / 30.0f}) {
    SCOPED_TRACE(step);
    PlaceHistory(HistoryOverStillPicture());
    // A block of the picture brightens from 0.4 to 0.9.
    std::vector<RGBA> input(4 * kFieldW * kFieldH, Grey(0.4f));
    for (int y = 8; y < 24; ++y)
      for (int x = 200; x < 260; ++x) input[At(x, y, 2 * kFieldW)] = Grey(0.9f);
    const float decay = fields::MotionDecay(0.0f, step);
    ASSERT_EQ(decay, 0.0f);
    const std::vector<RGBA> got = Run(Input(input), 0.6f, decay);
    for (int y = 0; y < kFieldH; ++y)
      for (int x = 0; x < kFieldW; ++x) {
        const RGBA& p = got[At(x, y, kFieldW)];
        ASSERT_EQ(p[0], p[1]) << x << "," << y;
        const bool inside = x >= 100 && x < 130 && y >= 4 && y < 12;
        ASSERT_NEAR(p[1], inside ? 1.0f : 0.0f, 1e-3f) << x << "," << y;
      }
  }
}

TEST_F(MotionField, RawMotionRampsBetweenThresholdsSetBySensitivity) {
  // Previous luma 0.5; this frame 0.5 + d in the lower rows and 0.5 - d in the
  // upper ones, d growing with the column from 0 to 0.45.
  auto change = [](int fieldColumn) { return 0.45f * float(fieldColumn) / float(kFieldW - 1); };
  std::vector<RGBA> input(4 * kFieldW * kFieldH);
  for (int y = 0; y < 2 * kFieldH; ++y)
    for (int x = 0; x < 2 * kFieldW; ++x) {
      const float d = change(x / 2);
      input[At(x, y, 2 * kFieldW)] = Grey(y < kFieldH ? 0.5f + d : 0.5f - d);
    }
  const GLuint frame = Input(input);
  const std::vector<float> lc = FieldLuma(input, 2 * kFieldW);
  const std::vector<RGBA> previous(kFieldW * kFieldH, RGBA{0, 0, 0.5f, 1});

  struct Case {
    float sens, low, high;  // the ramp's ends: thr and 2.5 thr + 0.02
  };
  for (const Case& c : {Case{0.0f, 0.14f, 0.37f}, Case{0.25f, 0.108f, 0.29f}, Case{0.6f, 0.0632f, 0.178f},
                        Case{1.0f, 0.012f, 0.05f}}) {
    SCOPED_TRACE(c.sens);
    PlaceHistory(previous);
    const std::vector<RGBA> got = Run(frame, c.sens, 0.92f);
    // The ramp is steep at high sensitivity: the luma's float rounding shows.
    ExpectFieldNear(got, MotionStep(previous, lc, c.sens, 0.92f, 1.0f), 2e-3f, "ramp");
    for (int y : {2, kFieldH - 3})
      for (int x = 0; x < kFieldW; ++x) {
        const float d = change(x);
        const float raw = got[At(x, y, kFieldW)][1];
        if (d < c.low - 0.002f) {
          ASSERT_EQ(raw, 0.0f) << "change " << d;
        }
        if (d > c.high + 0.002f) {
          ASSERT_NEAR(raw, 1.0f, 1e-3f) << "change " << d;
        }
        ASSERT_NEAR(raw, SmoothStep(c.low, c.high, d), 0.01f) << "change " << d;
      }
  }
}

TEST_F(MotionField, DecayFollowsTimeNotFrames) {
  // Motion_Decay is the fade per 1/60 s: over any stretch of time the product
  // of the per-frame factors is the same at every frame rate.
  for (float setting : {0.5f, 0.92f, 0.99f}) {
    const double perSecond = std::pow(double(setting), 60.0);
    for (int fps : {240, 60, 30, 15}) {
      const float factor = fields::MotionDecay(setting, 1.0f / float(fps));
      EXPECT_NEAR(std::pow(double(factor), double(fps)), perSecond, 1e-4 * perSecond)
          << setting << " at " << fps;
    }
  }
  EXPECT_NEAR(fields::MotionDecay(0.92f, 1.0f / 30.0f), 0.92f * 0.92f, 1e-6f);
  // Outside its range the setting counts as the nearest end.
  EXPECT_NEAR(fields::MotionDecay(1.5f, kStep60), 0.999f, 1e-6f);
  EXPECT_EQ(fields::MotionDecay(-0.5f, kStep60), 0.0f);

  // On the GPU: two frames at 30 fps fade a uniform history as much as four at 60.
  const std::vector<RGBA> full(kFieldW * kFieldH, RGBA{1, 0, 0.4f, 1});
  const GLuint still = Input(std::vector<RGBA>(4 * kFieldW * kFieldH, Grey(0.4f)));
  float after[2] = {};
  for (int rate = 0; rate < 2; ++rate) {
    PlaceHistory(full);
    const int frames = rate == 0 ? 4 : 2;
    const float decay = fields::MotionDecay(0.92f, rate == 0 ? kStep60 : 1.0f / 30.0f);
    std::vector<RGBA> got;
    for (int i = 0; i < frames; ++i) got = Run(still, 0.6f, decay);
    after[rate] = got[At(240, 8, kFieldW)][0];
  }
  EXPECT_NEAR(after[0], std::pow(0.92f, 4.0f), 2e-3f);
  EXPECT_NEAR(after[1], after[0], 2e-3f);
}

// Through an instance: an effect that shows its motion field (r history, g raw).
TEST_F(MotionField, InstanceFadesTheSameAtThirtyAndSixtyFramesPerSecond) {
  TestEffectConfig config;
  config.source =
      "void main()\n{\n    vec4 m = motionAt(i_uv / maxUV);\n    fragColor = vec4(m.r, m.g, 0.0, 1.0);\n}\n";
  const FFGLViewportStruct viewport{0, 0, 60, 2};  // a 480 x 16 field
  // Three uniform frames: two of warm-up that already change, then a big
  // step, then still frames; sampled at the same times at both rates.
  const std::vector<float> levels = {0.1f, 0.5f, 0.9f};
  const std::vector<double> sampleTimes = {1.0 / 15, 1.0 / 6, 1.0 / 3};
  std::vector<float> faded[2];
  for (int fps : {60, 30}) {
    SCOPED_TRACE(fps);
    TestEffect effect(config);
    field_test::SetParam(effect, "Edge_Smooth", 0.0f);  // the host's input feeds the field
    field_test::SetParam(effect, "Inertia", 0.0f);
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    HostTarget target(60, 2);
    std::vector<std::unique_ptr<InputTexture>> inputs;
    for (float level : levels)
      inputs.push_back(std::make_unique<InputTexture>(60, 2, std::vector<RGBA>(120, Grey(level))));
    const double step = 1.0 / fps;
    int frame = 0;
    for (; frame < 3; ++frame) {
      ASSERT_EQ(RenderFrame(effect, target, *inputs[frame], frame * step), FF_SUCCESS);
      const RGBA p = target.Read()[30];
      if (frame < 2) {
        EXPECT_EQ(p[0], 0.0f) << "warm-up frame " << frame;
        EXPECT_EQ(p[1], 0.0f) << "warm-up frame " << frame;
      } else {
        EXPECT_EQ(p[0], 1.0f);
        EXPECT_EQ(p[1], 1.0f);
      }
    }
    // From the step at frame 2 on, the decay uses the frame rate's own step.
    for (double t : sampleTimes) {
      const int last = 2 + static_cast<int>(std::lround(t * fps));
      for (; frame <= last; ++frame) ASSERT_EQ(RenderFrame(effect, target, *inputs[2], frame * step), FF_SUCCESS);
      const RGBA p = target.Read()[30];
      EXPECT_EQ(p[1], 0.0f);
      EXPECT_NEAR(p[0], std::pow(0.92, 60.0 * t), 1.5 / 255) << "after " << t << " s";
      faded[fps == 60 ? 0 : 1].push_back(p[0]);
    }
    effect.DeInitGL();
  }
  for (size_t i = 0; i < sampleTimes.size(); ++i) EXPECT_NEAR(faded[0][i], faded[1][i], 1.5 / 255);
}

// ---------------------------------------------------------------------------
// Reveal field

constexpr int kRevealW = 24;
constexpr int kRevealH = 24;

// One reveal step from the stored textures (8-bit values) and the previous result.
std::vector<RGBA> RevealStep(const std::vector<RGBA>& cur, const std::vector<RGBA>& prev,
                             const std::vector<RGBA>& hist, float thr, float decay, float warm) {
  auto at = [](int x, int y) {
    return At(std::clamp(x, 0, kRevealW - 1), std::clamp(y, 0, kRevealH - 1), kRevealW);
  };
  auto changed = [&](int x, int y) {
    const RGBA& c = cur[at(x, y)];
    const RGBA& d = prev[at(x, y)];
    const float difference = std::max(std::fabs(Luma(c[0], c[1], c[2]) - Luma(d[0], d[1], d[2])),
                                      0.8f * std::fabs(c[3] - d[3]));
    return difference >= thr ? 1.0f : 0.0f;
  };
  std::vector<RGBA> out(cur.size());
  for (int y = 0; y < kRevealH; ++y)
    for (int x = 0; x < kRevealW; ++x) {
      float n = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) n += changed(x + i, y + j);
      const float raw = SmoothStep(2.5f, 5.0f, n) * warm;
      const float hb = 0.5f * hist[at(x, y)][0] + 0.125f * (hist[at(x + 2, y)][0] + hist[at(x - 2, y)][0] +
                                                              hist[at(x, y + 2)][0] + hist[at(x, y - 2)][0]);
      out[at(x, y)] = {std::max(raw, hb * decay), raw, 0.0f, 1.0f};
    }
  return out;
}

std::vector<RGBA> Stored8(std::vector<RGBA> texels) {
  for (RGBA& t : texels)
    for (float& c : t) c = ToUnorm8(c);
  return texels;
}

class RevealField : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(program_cache::Build(changeProgram, shaders::kQuadVS, "", shaders::kRevealChangeFS));
    ASSERT_TRUE(program_cache::Build(program, shaders::kQuadVS, "", shaders::kRevealFS));
    ASSERT_TRUE(quad.Initialise());
    ASSERT_TRUE(changed.Initialise(kRevealW, kRevealH, GL_R8));
    ASSERT_TRUE(stabilised.Recreate(kRevealW, kRevealH, GL_RGBA8));
    ASSERT_TRUE(reveal.Recreate(kRevealW, kRevealH, GL_RGBA8));
    ClearTarget(reveal.targets[0]);
    ClearTarget(reveal.targets[1]);
    stabilised.warmup = 0;
    reveal.warmup = 0;
  }
  void TearDown() override {
    program_cache::Release(changeProgram);
    program_cache::Release(program);
    quad.Release();
    changed.Release();
    stabilised.Release();
    reveal.Release();
    GLTest::TearDown();
  }

  // The stabilised pair holds `previous` and, as its newest element, `current`.
  std::vector<RGBA> Run(const std::vector<RGBA>& previous, const std::vector<RGBA>& current, float thr,
                        float decay = 0.92f) {
    UploadTarget(stabilised.Older(), previous);
    UploadTarget(stabilised.Newest(), current);
    fields::RunReveal({changeProgram, program}, reveal, changed, stabilised, quad, thr, decay);
    return ReadTarget(reveal.Newest());
  }

  void ExpectMatches(const std::vector<RGBA>& got, const std::vector<RGBA>& want, const std::string& what) {
    int bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
      for (int c = 0; c < 4; ++c)
        if (std::fabs(got[i][c] - want[i][c]) > 1.5f / 255 && ++bad <= 5)
          ADD_FAILURE() << what << ": texel (" << i % kRevealW << ", " << i / kRevealW << ") channel " << c
                        << " is " << got[i][c] << ", expected " << want[i][c];
    EXPECT_EQ(bad, 0) << what;
  }

  ffglex::FFGLShader changeProgram, program;
  ffglex::FFGLFBO changed;
  ffglex::FFGLScreenQuad quad;
  PingPong stabilised, reveal;
};

// Grey 0.3 everywhere, with changes painted over it.
std::vector<RGBA> Canvas() { return std::vector<RGBA>(kRevealW * kRevealH, Grey(0.3f)); }
void Paint(std::vector<RGBA>& canvas, int x0, int y0, int w, int h, const RGBA& colour) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) canvas[At(x, y, kRevealW)] = colour;
}

TEST_F(RevealField, NeedsThreeChangedTexelsInANeighbourhood) {
  const std::vector<RGBA> before = Canvas();
  std::vector<RGBA> after = Canvas();
  Paint(after, 4, 4, 1, 1, Grey(0.9f));     // an isolated pixel
  Paint(after, 4, 14, 2, 1, Grey(0.9f));    // two side by side
  Paint(after, 14, 14, 3, 3, Grey(0.9f));   // a 3 x 3 block
  Paint(after, 14, 3, 3, 3, Grey(0.34f));   // a block changed by less than the threshold
  const float thr = fields::RevealThreshold(0.6f);
  ASSERT_NEAR(thr, 0.074f, 1e-6f);
  const std::vector<RGBA> got = Run(before, after, thr);
  ExpectMatches(got, RevealStep(Stored8(after), Stored8(before), std::vector<RGBA>(got.size(), RGBA{}), thr, 0.92f,
                                1.0f),
                "changes");

  auto raw = [&](int x, int y) { return got[At(x, y, kRevealW)][1]; };
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(raw(x, y), 0.0f) << "isolated pixel, " << x << "," << y;
  for (int y = 10; y < 20; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(raw(x, y), 0.0f) << "pair, " << x << "," << y;
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 24; ++x) EXPECT_EQ(raw(x, y), 0.0f) << "small change, " << x << "," << y;
  // Counts of 9, 6, 4 and 3 changed neighbours: smoothstep(2.5, 5, n).
  EXPECT_NEAR(raw(15, 15), 1.0f, 1.5f / 255);
  EXPECT_NEAR(raw(15, 14), 1.0f, 1.5f / 255);
  EXPECT_NEAR(raw(14, 14), 0.648f, 1.5f / 255);
  EXPECT_NEAR(raw(15, 13), 0.104f, 1.5f / 255);
  EXPECT_EQ(raw(13, 13), 0.0f);
  EXPECT_NEAR(got[At(15, 15, kRevealW)][0], 1.0f, 1.5f / 255);
}

TEST_F(RevealField, AlphaChangeAloneCountsAtEightTenths) {
  struct Case {
    const char* what;
    RGBA before, after;
    float thr;
    bool counts;
  };
  const Case cases[] = {
      // Transparent black turning 0.4 opaque black: a difference of 0.8 x 0.4 = 0.32.
      {"alpha 0.4 over thr 0.30", {0, 0, 0, 0}, {0, 0, 0, 0.4f}, 0.30f, true},
      {"alpha 0.4 under thr 0.34", {0, 0, 0, 0}, {0, 0, 0, 0.4f}, 0.34f, false},
      // The same step in luma counts in full.
      {"luma 0.4 over thr 0.34", Grey(0.1f), Grey(0.5f), 0.34f, true},
      {"luma 0.2 under thr 0.30", Grey(0.1f), Grey(0.3f), 0.30f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RGBA> before(kRevealW * kRevealH, c.before), after = before;
    Paint(after, 8, 8, 6, 6, c.after);
    const std::vector<RGBA> got = Run(before, after, c.thr);
    EXPECT_NEAR(got[At(10, 10, kRevealW)][1], c.counts ? 1.0f : 0.0f, 1.5f / 255);
    EXPECT_EQ(got[At(2, 2, kRevealW)][1], 0.0f);
  }
}

TEST_F(RevealField, WarmUpOfEitherPairSilencesRawMotion) {
  std::vector<RGBA> after = Canvas();
  Paint(after, 8, 8, 6, 6, Grey(0.9f));
  struct Case {
    int revealWarmup, stabilisedWarmup;
    float raw;
  };
  for (const Case& c : {Case{2, 0, 0.0f}, Case{1, 0, 0.0f}, Case{0, 1, 0.0f}, Case{0, 2, 0.0f}, Case{0, 0, 1.0f}}) {
    SCOPED_TRACE(::testing::Message() << "reveal " << c.revealWarmup << ", stabilised " << c.stabilisedWarmup);
    ClearTarget(reveal.targets[0]);
    ClearTarget(reveal.targets[1]);
    reveal.warmup = c.revealWarmup;
    stabilised.warmup = c.stabilisedWarmup;
    const std::vector<RGBA> got = Run(Canvas(), after, 0.074f);
    EXPECT_NEAR(got[At(10, 10, kRevealW)][1], c.raw, 1.5f / 255);
    EXPECT_NEAR(got[At(10, 10, kRevealW)][0], c.raw, 1.5f / 255);
    EXPECT_EQ(reveal.warmup, std::max(0, c.revealWarmup - 1));
  }
}

TEST_F(RevealField, TrailFadesAndSpreadsOnceTheChangeStops) {
  std::vector<RGBA> after = Canvas();
  Paint(after, 9, 9, 6, 6, Grey(0.9f));
  const float decay = fields::MotionDecay(0.92f, 1.0f / 60);
  std::vector<RGBA> hist = Run(Canvas(), after, 0.074f, decay);
  for (int frame = 0; frame < 4; ++frame) {
    const std::vector<RGBA> got = Run(after, after, 0.074f, decay);
    ExpectMatches(got, RevealStep(Stored8(after), Stored8(after), hist, 0.074f, decay, 1.0f),
                  "still frame " + std::to_string(frame));
    EXPECT_LT(got[At(12, 12, kRevealW)][0], hist[At(12, 12, kRevealW)][0]);
    EXPECT_GT(got[At(12, 12, kRevealW)][0], 0.2f);
    hist = got;
  }
  // Two texels further out each frame; far away nothing arrives.
  EXPECT_GT(hist[At(12, 5, kRevealW)][0], 0.0f);
  EXPECT_EQ(hist[At(0, 0, kRevealW)][0], 0.0f);
}

// Through an instance: Motion 0.5 shows half input and half effect where the
// picture stands still, and the whole effect where it moves.
TEST_F(RevealField, InstanceBlendsHalfEffectWhereStillAndFullEffectWhereMoving) {
  const int w = 96, h = 64;
  // An opaque picture (the stabilised input equals it) with a square that
  // flickers between two greys every frame.
  auto picture = [&](bool flickerBright) {
    std::vector<RGBA> pixels(w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
        pixels[At(x, y, w)] = {0.2f + 0.6f * u, 0.3f + 0.5f * v, 0.5f + 0.3f * std::sin(9 * u), 1.0f};
        if (x >= 60 && x < 80 && y >= 20 && y < 40) pixels[At(x, y, w)] = Grey(flickerBright ? 0.85f : 0.15f);
      }
    return pixels;
  };
  InputTexture frames[2] = {InputTexture(w, h, picture(false)), InputTexture(w, h, picture(true))};
  const std::vector<RGBA> inputPixels[2] = {Stored8(picture(false)), Stored8(picture(true))};

  const FFGLViewportStruct viewport{0, 0, w, h};
  Bloomvale revealed, plain;
  for (Bloomvale* effect : {&revealed, &plain}) {
    // Only the grading: no petals, no flowers, full grading.
    field_test::SetParam(*effect, "Petal_Speed", 0.0f);
    field_test::SetParam(*effect, "Edge_Width", 0.0f);
    field_test::SetParam(*effect, "Grade", 1.0f);
    ASSERT_EQ(effect->InitGL(&viewport), FF_SUCCESS);
  }
  field_test::SetParam(revealed, "Motion_Mode", 1.0f);
  field_test::SetParam(revealed, "Motion", 0.5f);
  HostTarget revealedOut(w, h), plainOut(w, h);

  for (int frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(frame);
    InputTexture& input = frames[frame % 2];
    ASSERT_EQ(RenderFrame(revealed, revealedOut, input, frame / 60.0), FF_SUCCESS);
    ASSERT_EQ(RenderFrame(plain, plainOut, input, frame / 60.0), FF_SUCCESS);
    EXPECT_TRUE(revealed.LastFrame().stabilised);
    const std::vector<RGBA> got = revealedOut.Read();
    const std::vector<RGBA> effect = plainOut.Read();
    const std::vector<RGBA>& in = inputPixels[frame % 2];
    int differing = 0, badStill = 0, badMoving = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = At(x, y, w);
        // Far enough from the square that no trail reaches.
        const bool still = x < 40 || y < 8 || y >= 52;
        const bool moving = x >= 62 && x < 78 && y >= 22 && y < 38;
        for (int c = 0; c < 4; ++c) {
          const float half = in[i][c] + (effect[i][c] - in[i][c]) * 0.5f;
          if (still) {
            differing += c == 0 && std::fabs(effect[i][0] - in[i][0]) > 0.1f;
            if (std::fabs(got[i][c] - half) > 1.5f / 255 && ++badStill <= 3)
              ADD_FAILURE() << "still pixel " << x << "," << y << " channel " << c << ": " << got[i][c]
                            << ", expected " << half;
          }
          // In the warm-up frames the square is still in the half blend too.
          const float want = frame < 2 ? half : effect[i][c];
          if (moving && std::fabs(got[i][c] - want) > 1.5f / 255 && ++badMoving <= 3)
            ADD_FAILURE() << "moving pixel " << x << "," << y << " channel " << c << ": " << got[i][c]
                          << ", expected " << want;
        }
      }
    EXPECT_EQ(badStill, 0);
    EXPECT_EQ(badMoving, 0);
    // The grading changes the picture clearly, so the blend is visible.
    EXPECT_GT(differing, 1000);
  }
  revealed.DeInitGL();
  plain.DeInitGL();
}

}  // namespace
