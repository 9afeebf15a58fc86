// The analysis passes on llvmpipe against CPU references of what they compute.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "fields/MaskField.h"
#include "fields/Stabilisation.h"
#include "gpu/Pass.h"
#include "gpu/PingPong.h"
#include "gpu/ShaderDefines.h"
#include "gpu/ProgramCache.h"
#include "shaders/Shaders.h"

namespace {

constexpr int kFieldW = 480;
constexpr int kFieldH = 16;

using field_test::ReadTarget;
using field_test::SmoothStep;
using field_test::UploadTarget;

float Luma(const RGBA& straight) { return field_test::Luma(straight[0], straight[1], straight[2]); }

class FieldPasses : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(program_cache::Build(mask, shaders::kQuadVS, "", shaders::kMaskFS));
    ASSERT_TRUE(program_cache::Build(blur, shaders::kQuadVS, "", shaders::kBlurFS));
    ASSERT_TRUE(program_cache::Build(stab, shaders::kQuadVS, "", shaders::kStabFS));
    ASSERT_TRUE(program_cache::Build(smooth, shaders::kQuadVS, "", shaders::kFieldSmoothFS));
    ASSERT_TRUE(quad.Initialise());
    ASSERT_TRUE(maskTarget.Initialise(kFieldW, kFieldH, GL_RGBA16F));
    ASSERT_TRUE(scratch.Initialise(kFieldW, kFieldH, GL_RGBA16F));
  }
  void TearDown() override {
    for (auto* program : {&mask, &blur, &stab, &smooth}) program_cache::Release(*program);
    quad.Release();
    maskTarget.Release();
    scratch.Release();
    GLTest::TearDown();
  }

  ffglex::FFGLShader mask, blur, stab, smooth;
  ffglex::FFGLScreenQuad quad;
  ffglex::FFGLFBO maskTarget, scratch;
};

// The person mask of the person-mode cases: 0.2 over the left half of the
// visible picture, 0.9 over the right (a 2 x 1 texture, nearest filtering).
float PersonMaskAt(float u) { return u < 0.5f ? 0.2f : 0.9f; }

// Mask pass reference: each field texel covers 2 x 2 input texels, and the
// four quadrant taps land on their centres.
std::vector<RGBA> MaskReference(const std::vector<RGBA>& input, int inputWidth, int mode, float key) {
  std::vector<RGBA> field(kFieldW * kFieldH);
  for (int y = 0; y < kFieldH; ++y)
    for (int x = 0; x < kFieldW; ++x) {
      float m = 0, l = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const RGBA& c = input[(2 * y + dy) * inputWidth + 2 * x + dx];
          RGBA s = {0, 0, 0, 0};
          if (c[3] > 1e-4f) s = {c[0] / c[3], c[1] / c[3], c[2] / c[3], 1};
          const float lum = Luma(s);
          const float u = (2.0f * x + dx + 0.5f) / static_cast<float>(inputWidth);
          const float mm = mode == 0   ? c[3]
                           : mode == 1 ? (c[3] < 1e-4f ? 0.0f : SmoothStep(key - 0.04f, key + 0.04f, lum))
                           : mode == 2 ? (c[3] < 1e-4f ? 0.0f : PersonMaskAt(u))
                                       : 1.0f;
          m += mm;
          l += lum * c[3];
        }
      field[y * kFieldW + x] = {m / 4, 0, 0, l / 4};
    }
  return field;
}

TEST_F(FieldPasses, MaskMatchesReferenceInEveryModeAndIgnoresHiddenTexels) {
  // Visible picture 960 x 32 inside a 1024 x 64 allocation whose hidden part is
  // bright opaque white: it must never reach the field.
  const int hw = 1024, hh = 64, w = 960, h = 32;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<RGBA> allocation(hw * hh, RGBA{1, 1, 1, 1});
  std::vector<RGBA> visible(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Whole transparent field columns; elsewhere random coverage over a
      // straight colour that varies slowly, so the GPU's sub-texel rounding
      // cannot move the steep luma key much.
      const float a = ((x / 2) % 7 == 0) ? 0.0f : unit(random);
      const float grey = 0.1f + 0.4f * float(x) / w;
      const RGBA c = {grey * 1.1f * a, grey * a, grey * 0.8f * a, a};
      visible[y * w + x] = c;
      allocation[y * hw + x] = c;
    }
  const GLuint input = MakeTexture(hw, hh, allocation);
  const float maxU = float(w) / hw, maxV = float(h) / hh;

  const GLuint person = MakeTexture(2, 1, {{0.2f, 0, 0, 0}, {0.9f, 0, 0, 0}}, GL_NEAREST);
  for (int mode : {0, 1, 2, 3}) {
    fields::RunMaskAndBlur(mask, blur, maskTarget, scratch, quad, {input, maxU, maxV, float(mode), 0.3f, person});
    const std::vector<RGBA> got = ReadTarget(maskTarget);
    const std::vector<RGBA> want = MaskReference(visible, w, mode, 0.3f);
    // The luma key is steep (0.08 wide), so the GPU's sub-texel coordinate
    // rounding shows more in mode 1.
    const float tolerance = mode == 1 ? 5e-3f : 2e-3f;
    int bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
      for (int c : {0, 3}) {
        // Next to a transparent column, a tap's alpha can pick up a trace of
        // its neighbour, which switches the key on: the threshold on alpha is
        // a step. Those texels are left out in luma mode.
        const int column = static_cast<int>(i % kFieldW) % 7;
        if (mode == 1 && (column == 0 || column == 1 || column == 6)) continue;
        if (std::fabs(got[i][c] - want[i][c]) > (c == 0 ? tolerance : 2e-3f) && ++bad < 5)
          ADD_FAILURE() << "mode " << mode << " texel " << i << " channel " << c << ": " << got[i][c]
                        << " vs " << want[i][c];
      }
    EXPECT_EQ(bad, 0) << "mode " << mode;
    if (mode != 3) continue;
    // The whole frame's build of the blur passes, which only copies, gives
    // the same field bit for bit.
    ffglex::FFGLShader wholeFrameBlur;
    ASSERT_TRUE(program_cache::Build(wholeFrameBlur, shaders::kQuadVS, "", WithDefines(shaders::kBlurFS, "#define WHOLE_FRAME 1\n")));
    fields::RunMaskAndBlur(mask, wholeFrameBlur, maskTarget, scratch, quad, {input, maxU, maxV, 3.0f, 0.3f, person});
    const std::vector<RGBA> copied = ReadTarget(maskTarget);
    program_cache::Release(wholeFrameBlur);
    ASSERT_EQ(copied.size(), got.size());
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i)
      for (int c = 0; c < 4; ++c) differing += std::memcmp(&copied[i][c], &got[i][c], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u);
  }
}

TEST_F(FieldPasses, BlurOfIsolatedTexelAndOfConstantField) {
  // Alpha 1 only under field texel (240, 8): a mask of one texel.
  const int w = 2 * kFieldW, h = 2 * kFieldH;
  std::vector<RGBA> input(w * h, RGBA{0, 0, 0, 0});
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) input[(16 + dy) * w + 480 + dx] = {1, 1, 1, 1};
  fields::RunMaskAndBlur(mask, blur, maskTarget, scratch, quad, {MakeTexture(w, h, input), 1, 1, 0, 0.12f});
  const std::vector<RGBA> got = ReadTarget(maskTarget);

  // Normalised 1D kernels; the 2D result is their outer product.
  std::vector<float> small(9), large(15);
  float sumSmall = 0, sumLarge = 0;
  for (int i = -4; i <= 4; ++i) sumSmall += small[i + 4] = std::exp(-i * i / 8.0f);
  for (int i = -7; i <= 7; ++i) sumLarge += large[i + 7] = std::exp(-i * i / 32.0f);
  for (auto& v : small) v /= sumSmall;
  for (auto& v : large) v /= sumLarge;
  for (int y = 0; y < kFieldH; ++y)
    for (int x = 0; x < kFieldW; ++x) {
      const int dx = x - 240, dy = y - 8;
      const float g = (std::abs(dx) <= 4 && std::abs(dy) <= 4) ? small[dx + 4] * small[dy + 4] : 0.0f;
      const bool onLarge = dx % 3 == 0 && dy % 3 == 0 && std::abs(dx) <= 21 && std::abs(dy) <= 21;
      const float b = onLarge ? large[dx / 3 + 7] * large[dy / 3 + 7] : 0.0f;
      const RGBA& p = got[y * kFieldW + x];
      // Two half-float roundings (scratch and result).
      ASSERT_NEAR(p[1], g, 2.5e-3f * std::max(g, 0.05f)) << x << "," << y;
      ASSERT_NEAR(p[2], b, 2.5e-3f * std::max(b, 0.05f)) << x << "," << y;
      ASSERT_NEAR(p[0], (dx == 0 && dy == 0) ? 1.0f : 0.0f, 3e-3f);
    }
  EXPECT_NEAR(got[8 * kFieldW + 240][1], 0.042f, 0.001f);
  EXPECT_NEAR(got[8 * kFieldW + 240][2], 0.011f, 0.001f);

  // A field that is 1 everywhere stays 1 (edge taps repeat the border).
  const std::vector<RGBA> opaque(w * h, RGBA{0.5f, 0.5f, 0.5f, 1});
  fields::RunMaskAndBlur(mask, blur, maskTarget, scratch, quad, {MakeTexture(w, h, opaque), 1, 1, 0, 0.12f});
  for (const RGBA& p : ReadTarget(maskTarget)) {
    ASSERT_NEAR(p[0], 1.0f, 1e-3f);
    ASSERT_NEAR(p[1], 1.0f, 1e-3f);
    ASSERT_NEAR(p[2], 1.0f, 1e-3f);
    ASSERT_NEAR(p[3], 0.5f, 1e-3f);
  }
}

// One direction of the blur against a double-precision reference of what it
// computes, from the very texels it reads (clamped at the edges): the
// horizontal pass blurs r into g (9 taps, sigma 2) and b (15 taps 3 texels
// apart, sigma 12 in texels), the vertical pass blurs g and b the same way;
// r and a pass through. The taps are read through the sampler at positions a
// rounding error off the texel centres, which mixes in a little of the
// neighbours (up to 2^-11 of a value here). Per texel the error must stay
// within the largest error measured on the fixture plus a rounding step of
// the half-float result: a change of the pass that moves values by more than
// its storage's rounding fails.
struct BlurFixture {
  const char* name;
  RGBA (*texel)(int x, int y);
  // Largest |result - reference| measured on this build, per pass
  // (horizontal, vertical) and channel (r, g, b, a).
  double measuredError[2][4];
};

double BlurReference(const std::vector<RGBA>& in, int x, int y, bool horizontal, int channel, int taps, int spacing,
                     double twoSigmaSquared) {
  double sum = 0, weights = 0;
  for (int i = -taps; i <= taps; ++i) {
    const int tx = horizontal ? std::clamp(x + spacing * i, 0, kFieldW - 1) : x;
    const int ty = horizontal ? y : std::clamp(y + spacing * i, 0, kFieldH - 1);
    const double w = std::exp(-double(i * i) / twoSigmaSquared);
    sum += w * in[ty * kFieldW + tx][channel];
    weights += w;
  }
  return sum / weights;
}

TEST_F(FieldPasses, EachBlurPassWithinItsRoundingOfAnExactReference) {
  const BlurFixture fixtures[] = {
      {"one texel",
       [](int x, int y) -> RGBA {
         const float on = x == 240 && y == 8 ? 1.0f : 0.0f;
         return {on, on, on, 0.5f};
       },
       {{4.89e-4, 1.21e-4, 3.64e-5, 0}, {4.89e-4, 1.21e-4, 3.64e-5, 0}}},
      {"soft edge",
       [](int x, int y) -> RGBA {
         const float ramp = SmoothStep(200.0f, 260.0f, x + 6.0f * std::sin(0.7f * y));
         return {ramp, SmoothStep(190.0f, 270.0f, float(x)), 0.25f + 0.5f * ramp, x / 479.0f};
       },
       {{4.89e-4, 4.88e-4, 4.88e-4, 4.89e-4}, {4.89e-4, 4.89e-4, 4.89e-4, 4.89e-4}}},
      {"noise",
       [](int x, int y) -> RGBA {
         auto hash = [](int v) { return float((v * 2654435761u) >> 8 & 0xFFFF) / 65535.0f; };
         return {hash(x * 31 + y * 7919), hash(x * 17 + y * 104729 + 1), hash(x * 13 + y * 1299709 + 2),
                 hash(x + y * 15485863 + 3)};
       },
       {{4.89e-4, 4.89e-4, 4.91e-4, 4.89e-4}, {4.89e-4, 5.00e-4, 4.99e-4, 4.89e-4}}},
  };
  for (const BlurFixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    std::vector<RGBA> input(kFieldW * kFieldH);
    for (int y = 0; y < kFieldH; ++y)
      for (int x = 0; x < kFieldW; ++x) input[y * kFieldW + x] = fixture.texel(x, y);
    UploadTarget(maskTarget, input);
    const std::vector<RGBA> stored = ReadTarget(maskTarget);  // the half floats the pass reads
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "horizontal" : "vertical");
      const bool horizontal = pass == 0;
      RunPass(blur, scratch, quad, {{"src", 0, maskTarget.GetTextureHandle()}}, [&](ffglex::FFGLShader& program) {
        program.Set("dir", horizontal ? 1.0f / kFieldW : 0.0f, horizontal ? 0.0f : 1.0f / kFieldH);
        program.Set("passIndex", float(pass));
      });
      const std::vector<RGBA> got = ReadTarget(scratch);
      double largest[4] = {0, 0, 0, 0};
      int outside = 0;
      for (int y = 0; y < kFieldH; ++y)
        for (int x = 0; x < kFieldW; ++x) {
          const RGBA& p = got[y * kFieldW + x];
          const double want[4] = {stored[y * kFieldW + x][0],
                                  BlurReference(stored, x, y, horizontal, horizontal ? 0 : 1, 4, 1, 8.0),
                                  BlurReference(stored, x, y, horizontal, horizontal ? 0 : 2, 7, 3, 32.0),
                                  stored[y * kFieldW + x][3]};
          for (int c = 0; c < 4; ++c) {
            const double error = std::fabs(p[c] - want[c]);
            largest[c] = std::max(largest[c], error);
            const double bound = fixture.measuredError[pass][c] + std::ldexp(std::fabs(want[c]), -11) + std::ldexp(1.0, -14);
            if (error > bound && ++outside <= 5)
              ADD_FAILURE() << "texel " << x << "," << y << " channel " << c << ": " << p[c] << ", reference "
                            << want[c] << " (bound " << bound << ")";
          }
        }
      std::printf("[blur bound] %s pass %d largest error r %.3g g %.3g b %.3g a %.3g\n", fixture.name, pass,
                  largest[0], largest[1], largest[2], largest[3]);
      EXPECT_EQ(outside, 0);
    }
  }
}

TEST_F(FieldPasses, StabilisationSmoothsAlphaAfterWarmUp) {
  PingPong pair;
  ASSERT_TRUE(pair.Recreate(2, 1, GL_RGBA8));
  const float amin = fields::StabilisationAmin(0.8f, 1.0f / 60);  // 0.28
  auto frame = [&](RGBA left, RGBA right) {
    fields::RunStabilisation(stab, pair, MakeTexture(2, 1, {left, right}), quad, amin);
    return ReadTarget(pair.Newest());
  };
  const RGBA red = {0.5f, 0, 0, 0.5f};  // straight red at alpha 0.5
  // Warm-up: the first two frames take the input as it is.
  for (int i = 0; i < 2; ++i) {
    const auto out = frame(red, {0, 0.2f, 0, 0.2f});
    EXPECT_NEAR(out[0][3], 0.5f, 1.5f / 255);
    EXPECT_NEAR(out[1][3], 0.2f, 1.5f / 255);
  }
  // Small step (0.05) moves 28 %; large step (0.5) is taken at once.
  auto out = frame({0.55f, 0, 0, 0.55f}, {0, 0.7f, 0, 0.7f});
  EXPECT_NEAR(out[0][3], 0.5f + 0.05f * 0.28f, 1.5f / 255);
  EXPECT_NEAR(out[1][3], 0.7f, 1.5f / 255);
  // Fading to almost nothing keeps the last straight colour, scaled by the alpha.
  out = frame({0, 0, 0.01f, 0.01f}, {0, 0, 0, 0});
  EXPECT_NEAR(out[0][3], 0.01f, 1.5f / 255);
  EXPECT_GE(out[0][0], out[0][3] - 1.5f / 255);  // red, not the new blue
  EXPECT_LE(out[0][2], 1.5f / 255);
  pair.Release();
}

TEST_F(FieldPasses, FieldSmoothingBlendsPerChannel) {
  PingPong pair;
  ASSERT_TRUE(pair.Recreate(1, 1, GL_RGBA16F));
  const float amin = 0.28f;
  const RGBA first = {0.2f, 0.4f, 0.6f, 0.8f};
  const RGBA second = {0.25f, 0.4f, 0.0f, 1.0f};  // +0.05, 0, -0.6, +0.2
  for (int i = 0; i < 2; ++i) {  // warm-up: the current field passes through
    fields::RunFieldSmoothing(smooth, pair, MakeTexture(1, 1, {first}), quad, amin);
    const RGBA out = ReadTarget(pair.Newest())[0];
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(out[c], first[c], 1e-3f);
  }
  fields::RunFieldSmoothing(smooth, pair, MakeTexture(1, 1, {second}), quad, amin);
  const RGBA out = ReadTarget(pair.Newest())[0];
  for (int c = 0; c < 4; ++c) {
    const float d = second[c] - first[c];
    const float a = std::clamp(amin + SmoothStep(0.06f, 0.35f, std::fabs(d)), 0.0f, 1.0f);
    EXPECT_NEAR(out[c], first[c] + d * a, 1e-3f) << c;
  }
  // amin 1 (no smoothing) gives the current field.
  fields::RunFieldSmoothing(smooth, pair, MakeTexture(1, 1, {first}), quad, 1.0f);
  const RGBA raw = ReadTarget(pair.Newest())[0];
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(raw[c], first[c], 1e-3f);
  pair.Release();
}

}  // namespace
