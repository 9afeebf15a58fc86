// The stabilisation of an input the pair's size, drawn tile by tile where it
// can change anything, against the full pass: the stabilised element must be
// the same, byte for byte, every frame, through fading, warm-ups, partial
// edge tiles and alpha that is tiny, negative or NaN.
#include <cmath>
#include <limits>
#include <vector>

#include "DrawCounter.h"
#include "GLTestSupport.h"
#include "fields/StabilisationStage.h"

namespace {

constexpr int kW = 40;  // two and a half tiles across
constexpr int kH = 24;  // one and a half up

class QuietStabilisationTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(quad.Initialise());
  }
  void TearDown() override {
    quad.Release();
    GLTest::TearDown();
  }
  ffglex::FFGLScreenQuad quad;
};

// One frame's input: transparent, with the listed texels set.
// The stabilised element's bytes, bottom row first.
std::vector<unsigned char> Bytes(GLuint texture) {
  std::vector<unsigned char> bytes(kW * kH * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return bytes;
}

struct Texel {
  int x, y;
  RGBA value;
};
std::vector<RGBA> Picture(const std::vector<Texel>& texels) {
  std::vector<RGBA> picture(kW * kH, RGBA{0, 0, 0, 0});
  for (const Texel& t : texels) picture[t.y * kW + t.x] = t.value;
  return picture;
}

TEST_F(QuietStabilisationTest, TileByTileMatchesTheFullPass) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const RGBA opaqueRed = {1, 0, 0, 1};
  const RGBA halfGreen = {0, 0.5f, 0, 0.5f};
  const RGBA faintBlue = {0, 0, 0.2f, 0.2f};  // fades over several frames
  struct Frame {
    const char* what;
    bool on;
    std::vector<Texel> texels;
    bool floatInputOnly = false;  // values an 8-bit input cannot hold
  };
  const Frame frames[] = {
      {"warm-up, a body in the first tile", true, {{3, 4, opaqueRed}, {15, 15, halfGreen}}},
      {"warm-up, it moved", true, {{4, 4, opaqueRed}, {6, 6, faintBlue}}},
      {"warm: the first tile fades", true, {{39, 23, halfGreen}}},
      {"still fading", true, {{39, 23, halfGreen}}},
      {"still fading", true, {}},
      {"empty", true, {}},
      {"a tile's last row and column", true, {{20, 15, faintBlue}, {15, 20, faintBlue}}},
      {"the smallest alpha, in the corner of a partial tile", true, {{39, 23, {0, 0, 0, 1.0f / 255}}}},
      {"negative alpha", true, {{20, 8, {1, 1, 1, -0.5f}}}, true},
      {"NaN alpha", true, {{21, 9, {0, 1, 0, nan}}}, true},
      {"colour without alpha", true, {{22, 10, {1, 1, 1, 0}}}},
      {"empty", true, {}},
      {"empty", true, {}},
      {"empty", true, {}},
      {"off", false, {{8, 8, opaqueRed}}},
      {"on again: a new warm-up over what the pair held", true, {{30, 20, opaqueRed}}},
      {"warm-up", true, {}},
      {"warm", true, {{5, 5, halfGreen}}},
      {"warm", true, {}},
  };
  for (GLenum inputFormat : {GL_RGBA8, GL_RGBA32F}) {
    fields::StabilisationStage tiled, full;
    ASSERT_TRUE(tiled.Init() && full.Init());
    fields::StabilisationPlan plan;
    plan.size = {kW, kH};
    plan.amin = fields::StabilisationAmin(0.8f, 1.0f / 60);
    int frameNumber = 0;
    for (const Frame& f : frames) {
      SCOPED_TRACE(testing::Message() << "frame " << frameNumber++ << ": " << f.what << ", input format 0x"
                                      << std::hex << inputFormat);
      if (inputFormat == GL_RGBA8 && f.floatInputOnly) continue;
      // Nearest filtering: the full pass's reads at texel centres are the texels themselves.
      const GLuint input = MakeTexture(kW, kH, Picture(f.texels), GL_NEAREST, inputFormat);
      plan.on = f.on;
      plan.inputSameSize = true;
      draw_counter::Reset();
      const GLuint tiledOut = tiled.Run(plan, input, quad);
      if (f.on) {
        EXPECT_EQ(draw_counter::Total(), 2) << "the decision and the tiles";
      }
      plan.inputSameSize = false;
      const GLuint fullOut = full.Run(plan, input, quad);
      if (!f.on) continue;
      ASSERT_NE(tiledOut, input);
      ASSERT_NE(fullOut, input);
      EXPECT_EQ(Bytes(tiledOut), Bytes(fullOut));
    }
    tiled.Release();
    full.Release();
  }
}

}  // namespace
