// A pass drawn in strips and copied back gives the target what one draw
// would: every texel its own, for heights that fill their last strip or not,
// and targets drawn straight; the strips' target comes from the pool and
// goes back to it.
#include <string>
#include <vector>

#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "gpu/ProgramCache.h"
#include "gpu/StripPass.h"
#include "gpu/TargetPool.h"
#include "shaders/Shaders.h"

namespace {

// Writes the texel it is for (as the strips' contract gives it) and a value
// read from an input at that texel.
const char* const kCoordinatesFS = R"(#version 410 core
out vec4 fragColor;
uniform int stripRowShift;
uniform sampler2D values;
void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy) - ivec2(0, stripRowShift);
    fragColor = vec4(vec2(texel), texelFetch(values, texel, 0).r, 1.0);
}
)";

class StripPassTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(program_cache::Build(program, shaders::kQuadVS, "", kCoordinatesFS));
    ASSERT_TRUE(quad.Initialise());
  }
  void TearDown() override {
    program_cache::Release(program);
    quad.Release();
    GLTest::TearDown();
  }
  ffglex::FFGLShader program;
  ffglex::FFGLScreenQuad quad;
};

TEST_F(StripPassTest, EveryTexelIsTheOneItsPassWrote) {
  EXPECT_EQ(StripPass::SpreadRows(1), 1);
  EXPECT_EQ(StripPass::SpreadRows(4), 4);
  EXPECT_EQ(StripPass::SpreadRows(9), 2 * StripPass::kStripPitch + 1);
  for (const int height : {3, 8, 9, 12, 68, 135}) {
    SCOPED_TRACE(height);
    const int width = 7;
    std::vector<RGBA> values(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < values.size(); ++i) values[i] = {static_cast<float>(i) * 0.25f, 0, 0, 0};
    const GLuint input = MakeTexture(width, height, values, GL_NEAREST);
    ffglex::FFGLFBO target;
    ASSERT_TRUE(target.Initialise(width, static_cast<GLuint>(height), GL_RGBA32F));
    StripPass strips;
    strips.Run(program, target, quad, {{"values", 0, input}}, nullptr);
    const bool drawnInStrips = height > StripPass::kMostRowsDrawnStraight;
    EXPECT_EQ(target_pool::EntryCount(target_pool::Purpose::kStrips), drawnInStrips ? 1u : 0u);
    const std::vector<RGBA> got = field_test::ReadTarget(target);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const RGBA& p = got[static_cast<size_t>(y) * width + x];
        const RGBA want = {static_cast<float>(x), static_cast<float>(y), values[static_cast<size_t>(y) * width + x][0], 1};
        if (p != want && ++wrong < 4) ADD_FAILURE() << "texel " << x << "," << y << ": " << p[0] << "," << p[1];
      }
    EXPECT_EQ(wrong, 0);
    strips.Release();
    target.Release();
    EXPECT_EQ(target_pool::EntryCount(target_pool::Purpose::kStrips), 0u);
  }
}

}  // namespace
