// The generic inertia of effects that do not read the physics themselves:
// when the low-pass of the displacement runs, and that the per-pixel and the
// low-passed paths move the picture alike.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "TestEffects.h"

namespace {

using field_test::FloatHostTarget;
using field_test::SetParam;

class GenericInertia : public GLTest {};

TEST_F(GenericInertia, LowPassRunsOnlyAboveFourMillionScaledPixels) {
  struct Case {
    const char* what;
    int width, height;
    bool ownPhysics;  // the effect's source mentions the inertia itself
    float inertia;
    int renderScale;  // option index: 0 Auto, 2 75%
    bool lowPassed;
  };
  const Case cases[] = {
      {"exactly 2000 x 2000", 2000, 2000, false, 1.0f, 0, false},
      {"2001 x 2000", 2001, 2000, false, 1.0f, 0, true},
      {"2001 x 2000 without Inertia", 2001, 2000, false, 0.0f, 0, false},
      {"2001 x 2000 scaled to 1501 x 1500", 2001, 2000, false, 1.0f, 2, false},
      {"2001 x 2000, effect with its own inertia", 2001, 2000, true, 1.0f, 0, false},
  };
  // A wide host viewport keeps the fields small (480 x 16); the live viewport
  // is the large target.
  const FFGLViewportStruct viewport{0, 0, 480, 16};
  InputTexture input(64, 16, ShadedDisc(64, 16, 0.5f, 0.5f, 0.3f, DiscEdge::Hard));
  HostTarget small(2000, 2000), large(2001, 2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEffectConfig config;
    if (c.ownPhysics)
      config.source = "void main()\n{\n    // moves with inertiaP() where it wants to\n"
                      "    fragColor = srcPM(i_uv / maxUV);\n}\n";
    TestEffect effect(config);
    ASSERT_EQ(effect.GenericInertia(), !c.ownPhysics);
    SetParam(effect, "Inertia", c.inertia);
    SetParam(effect, "Render_Scale", float(c.renderScale));
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    HostTarget& target = c.width == 2000 ? small : large;
    ASSERT_EQ(RenderFrame(effect, target, input, 0.0), FF_SUCCESS);
    EXPECT_EQ(effect.LastFrame().inertiaLowPassed, c.lowPassed);
    effect.DeInitGL();
  }
}

// GL_LINEAR with clamp-to-edge on a field of rg pairs, at (u, v).
std::array<float, 2> Bilinear(const std::vector<std::array<float, 2>>& texels, int w, int h, float u, float v) {
  const float x = u * w - 0.5f, y = v * h - 0.5f;
  const float x0 = std::floor(x), y0 = std::floor(y);
  const float fx = x - x0, fy = y - y0;
  auto at = [&](int tx, int ty) -> const std::array<float, 2>& {
    return texels[static_cast<size_t>(std::clamp(ty, 0, h - 1)) * w + std::clamp(tx, 0, w - 1)];
  };
  const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
  std::array<float, 2> out{};
  for (int c = 0; c < 2; ++c)
    out[c] = (at(ix, iy)[c] * (1 - fx) + at(ix + 1, iy)[c] * fx) * (1 - fy) +
             (at(ix, iy + 1)[c] * (1 - fx) + at(ix + 1, iy + 1)[c] * fx) * fy;
  return out;
}

// The nine-tap golden-angle disc of radius 0.04 frame heights, round on
// screen for the given height / width.
std::array<float, 2> NineTaps(const std::vector<std::array<float, 2>>& d, int w, int h, float u, float v,
                              float aspectYX) {
  std::array<float, 2> sum{};
  for (int k = 0; k < 9; ++k) {
    const float angle = 2.39996f * k;
    const float radius = k == 0 ? 0.0f : 0.04f * std::sqrt(k / 8.0f);
    const float weight = k == 0 ? 2.0f : 1.0f;
    const auto tap = Bilinear(d, w, h, std::clamp(u + std::cos(angle) * radius * aspectYX, 0.0f, 1.0f),
                              std::clamp(v + std::sin(angle) * radius, 0.0f, 1.0f));
    sum[0] += weight * tap[0];
    sum[1] += weight * tap[1];
  }
  return {sum[0] / 10, sum[1] / 10};
}

// What the main wrapper does with the low-passed displacement: at most 0.02
// long, and nothing below 0.0015.
std::array<float, 2> Shaped(std::array<float, 2> dm) {
  const float length = std::hypot(dm[0], dm[1]);
  const float scale = (length > 0.02f ? 0.02f / length : 1.0f) * field_test::SmoothStep(0.0015f, 0.005f, length);
  return {dm[0] * scale, dm[1] * scale};
}

// The same physics shown at 4000 x 1000 (per pixel: 4,000,000 is not above
// the limit) and at 4001 x 1000 (low-passed once per frame); a third instance
// shows the physics field itself, so that each path can be compared with what
// it must compute from that field.
TEST_F(GenericInertia, LowPassedAndPerPixelPathsDisplaceAlike) {
  // Both paths show the coordinate they sample with: rg = i_uv - Dm x Inertia.
  TestEffectConfig shifted;
  shifted.source = "void main()\n{\n    fragColor = vec4(i_uv, 0.0, 1.0);\n}\n";
  // The reader shows the field texel under each pixel of a 480 x 120 target.
  TestEffectConfig reader;
  reader.source = "void main()\n{\n    fragColor = texture(physField, gl_FragCoord.xy * fieldTexel);\n}\n";
  const int fieldW = 480, fieldH = 120, height = 1000;
  const int widths[3] = {4000, 4001, fieldW};
  // All see the same frames at the same times, with fields of 480 x 120: a
  // disc that stands for two frames, then moves right at 0.3 uv/s.
  std::vector<std::vector<RGBA>> frames;
  for (int i = 0; i < 7; ++i)
    frames.push_back(ShadedDisc(400, 100, 0.4f + 0.3f * std::max(0, i - 2) / 60.0f, 0.5f, 0.3f, DiscEdge::Hard));
  std::vector<RGBA> shown[3];
  const int row0 = 300, rows = 400;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    TestEffect effect(run < 2 ? shifted : reader);
    ASSERT_TRUE(effect.GenericInertia());
    const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(run < 2 ? widths[run] : 4000), height};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    // The fields do not depend on the live viewport: all but the last frame
    // render into a small target.
    FloatHostTarget preview(400, 100);
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
      InputTexture input(400, 100, frames[i]);
      ASSERT_EQ(preview.Render(effect, input.Record(), i / 60.0), FF_SUCCESS);
    }
    FloatHostTarget target(widths[run], run < 2 ? height : fieldH);
    InputTexture input(400, 100, frames.back());
    ASSERT_EQ(target.Render(effect, input.Record(), (frames.size() - 1) / 60.0), FF_SUCCESS);
    EXPECT_EQ(effect.LastFrame().inertiaLowPassed, run == 1);
    shown[run] = run < 2 ? target.ReadRows(row0, rows) : target.ReadRows(0, fieldH);
    effect.DeInitGL();
  }
  std::vector<std::array<float, 2>> displacement(fieldW * fieldH);
  for (size_t i = 0; i < displacement.size(); ++i) displacement[i] = {shown[2][i][2], shown[2][i][3]};
  // The low-pass target, as the inertia pass fills it (half floats).
  std::vector<std::array<float, 2>> lowPassed(fieldW * fieldH);
  for (int y = 0; y < fieldH; ++y)
    for (int x = 0; x < fieldW; ++x) {
      const auto m = NineTaps(displacement, fieldW, fieldH, (x + 0.5f) / fieldW, (y + 0.5f) / fieldH, 1000.0f / 4001);
      lowPassed[static_cast<size_t>(y) * fieldW + x] = {field_test::ToHalf(m[0]), field_test::ToHalf(m[1])};
    }

  // Every fourth pixel of the band through the disc, in both pictures (pixel
  // x of the 4001-wide one lies within half a pixel of pixel x of the other).
  std::vector<float> sameSpot;
  float largest = 0, worstPath[2] = {0, 0}, worstApart = 0;
  int moved = 0;
  for (int y = 0; y < rows; y += 2)
    for (int x = 0; x < widths[0]; x += 4) {
      const float v = (row0 + y + 0.5f) / height;
      std::array<float, 2> got[2], want[2];
      for (int path = 0; path < 2; ++path) {
        const float u = (x + 0.5f) / widths[path];
        const RGBA& out = shown[path][static_cast<size_t>(y) * widths[path] + x];
        got[path] = {u - out[0], v - out[1]};  // Dm = i_uv - output
        want[path] = Shaped(path == 0 ? NineTaps(displacement, fieldW, fieldH, u, v, 1000.0f / 4000)
                                      : Bilinear(lowPassed, fieldW, fieldH, u, v));
        for (int c = 0; c < 2; ++c)
          worstPath[path] = std::max(worstPath[path], std::fabs(got[path][c] - want[path][c]));
      }
      // The low-pass path's formula at the per-pixel path's spot.
      const float u = (x + 0.5f) / widths[0];
      const auto lowPassHere = Shaped(Bilinear(lowPassed, fieldW, fieldH, u, v));
      for (int c = 0; c < 2; ++c) {
        worstApart = std::max(worstApart, std::fabs(got[0][c] - got[1][c]) - std::fabs(want[0][c] - want[1][c]));
        sameSpot.push_back(std::fabs(want[0][c] - lowPassHere[c]));
      }
      const float length = std::hypot(got[0][0], got[0][1]);
      largest = std::max(largest, length);
      moved += length > 0.005f;
    }
  // The picture did move, by up to the 0.02 cap, over a large area...
  EXPECT_GT(largest, 0.015f);
  EXPECT_GT(moved, 5000);
  // ...each path computes what it must from the physics field (the low-pass
  // target holds half floats)...
  EXPECT_LT(worstPath[0], 5e-5f);
  EXPECT_LT(worstPath[1], 5e-5f);
  // ...the two pictures differ only as the two computations do...
  EXPECT_LT(worstApart, 1e-4f);
  // ...and those move a spot alike: low-passing at the field's texel centres
  // and then interpolating differs from interpolating and then low-passing
  // only by the displacement's bend within a texel. Mostly far below a
  // thousandth of the frame; where the spring field turns sharply from one
  // texel to the next (the rim of the moving disc), up to about 0.0015.
  std::sort(sameSpot.begin(), sameSpot.end());
  EXPECT_LT(sameSpot[sameSpot.size() * 99 / 100], 5e-4f);
  EXPECT_LT(sameSpot.back(), 2.5e-3f);
}

}  // namespace
