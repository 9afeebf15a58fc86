// The common GLSL library and the safe built-ins, evaluated on llvmpipe
// through the real assembled program and read back from a float target.
#include <cmath>
#include <string>
#include <vector>

#include "GLTestSupport.h"

namespace {

// One row of a table test: a GLSL expression, the four values it should give and the error allowed
// per component. The expression is a bare pointer, so the string behind it must outlive the row.
struct LibraryCase {
  const char* expression;  // a vec4
  RGBA expected;
  float tolerance;
};

// Fixture that turns GLSL expressions into checks. ExpectCases passes each row to Evaluate, which
// renders the expression into a single pixel, so one wrong helper shows up as its own failure
// instead of hiding the rows after it.
class GlslLibrary : public GLTest {
 protected:
  RGBA Evaluate(const std::string& expression, const ProbeInputs& inputs = {}) {
    std::vector<RGBA> pixels = RunExpressionProbe(expression, 1, 1, inputs);
    // An empty result means the probe gave no pixel, so the newest log entry is added to the
    // failure. This has to be EXPECT, because the ASSERT macros return void and cannot be used in
    // a function that returns a value.
    EXPECT_EQ(pixels.size(), 1u) << "did not compile: " << expression << "\n"
                                 << (Log().empty() ? "" : Log().back());
    // NaN fails every EXPECT_NEAR, even with a wide tolerance, so a caller cannot mistake a failed
    // probe for a valid result.
    return pixels.empty() ? RGBA{NAN, NAN, NAN, NAN} : pixels[0];
  }

  void ExpectCases(const std::vector<LibraryCase>& cases, const ProbeInputs& inputs = {}) {
    for (const LibraryCase& c : cases) {
      const RGBA got = Evaluate(c.expression, inputs);
      // A tolerance of 0 demands an exact match, which the tables use where a guard or clamp must
      // return a precise constant.
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], c.expected[i], c.tolerance) << c.expression << " component " << i;
    }
  }
};

constexpr float kPi = 3.14159265f;

// Inputs where plain GLSL is undefined need fixed answers here. A zero vec3 normalises to +z, but
// zero vec2 and vec4 stay zero. Equal smoothstep edges act as a step: 0.4 gives 0 and 0.5 gives 1.
// Reversed edges still work: at 0.25 from 1 to 0, t is 0.75 and 0.75 * 0.75 * (3 - 1.5) = 0.84375.
// The logarithms of 0 are expected to equal those of 1e-30.
TEST_F(GlslLibrary, SafeBuiltinsGuardTheirDomains) {
  ExpectCases({
      {"vec4(normalize(vec3(0.0)), 7.0)", {0, 0, 1, 7}, 0},
      {"vec4(normalize(vec2(0.0)), normalize(vec2(3.0, 4.0)))", {0, 0, 0.6f, 0.8f}, 1e-6f},
      {"normalize(vec4(0.0))", {0, 0, 0, 0}, 0},
      {"vec4(atan(0.0, 0.0), atan(1.0, -1.0), atan(1.0), atan(-1e-21, 1e-21))",
       {0, 3 * kPi / 4, kPi / 4, 0}, 1e-5f},
      {"vec4(smoothstep(0.5, 0.5, 0.4), smoothstep(0.5, 0.5, 0.5), smoothstep(0.0, 1.0, 0.25), "
       "smoothstep(1.0, 0.0, 0.25))",
       {0, 1, 0.15625f, 0.84375f}, 1e-6f},
      {"vec4(smoothstep(vec2(0.0, 2.0), vec2(1.0, 2.0), vec2(0.5, 1.9)), "
       "smoothstep(0.0, 2.0, vec2(1.0, 3.0)))",
       {0.5f, 0, 0.5f, 1}, 1e-6f},
      {"vec4(sqrt(-4.0), sqrt(vec2(9.0, -1.0)), pow(-8.0, 1.0 / 3.0))", {0, 3, 0, 0}, 1e-6f},
      {"vec4(pow(vec3(2.0, 0.0, 4.0), vec3(3.0, 2.0, 0.5)), pow(2.0, -1.0))", {8, 0, 2, 0.5f}, 1e-5f},
      {"vec4(log(0.0), log2(0.0), log(1.0), log2(vec3(8.0)).x)", {-69.0776f, -99.6578f, 0, 3},
       1e-3f},
  });
}

// safePM limits colour to the range 0 to alpha, so red 1.0 under alpha 0.4 becomes 0.4, and one
// non-finite channel blanks the whole pixel. outPM takes straight colour and multiplies it by
// alpha: 0.5 at alpha 0.5 gives 0.25. In over, the lower layer keeps 1 - 0.5 of its blue.
TEST_F(GlslLibrary, ColourHelpers) {
  ExpectCases({
      {"safePM(vec4(1.0, 0.5, 0.2, 0.4))", {0.4f, 0.4f, 0.2f, 0.4f}, 1e-6f},
      {"safePM(vec4(testZero / testZero, 0.5, 0.5, 1.0))", {0, 0, 0, 0}, 0},
      {"safePM(vec4(0.5, 1.0 / testZero, 0.5, 1.0))", {0, 0, 0, 0}, 0},
      {"safePM(vec4(-1.0, 2.0, 0.3, 1.5))", {0, 1, 0.3f, 1}, 1e-6f},
      {"over(vec4(0.5, 0.0, 0.0, 0.5), vec4(0.0, 0.0, 1.0, 1.0))", {0.5f, 0, 0.5f, 1}, 1e-6f},
      {"outPM(vec3(2.0, 0.5, -1.0), 0.5)", {0.5f, 0.25f, 0, 0.5f}, 1e-6f},
      {"outPM(vec3(1.0), 1.5)", {1, 1, 1, 1}, 0},
      {"outPM(vec3(1.0), -0.5)", {0, 0, 0, 0}, 0},
      {"vec4(hex(0xFFFFFF), luma(vec3(1.0, 0.0, 0.0)))", {1, 1, 1, 0.299f}, 1e-6f},
      {"vec4(hex(0x000000), luma(vec3(0.0, 1.0, 0.0)))", {0, 0, 0, 0.587f}, 1e-6f},
      {"vec4(hex(0x1e1180), 1.0)", {30 / 255.f, 17 / 255.f, 128 / 255.f, 1}, 1e-6f},
  });
}

TEST_F(GlslLibrary, FourStopGradient) {
  // The last parenthesis closes grad4, and the ", 1.0)" added in each row closes the vec4 around
  // it.
  const std::string stops = "vec3(0.0), vec3(0.2, 0.3, 0.4), vec3(0.6, 0.5, 0.4), vec3(1.0))";
  // The c_str() pointers refer to temporary strings that live until this whole call ends. Building
  // the table in a variable first would leave them dangling. The stops sit at 0, 1/3, 2/3 and 1,
  // so 0.5 is midway between the inner two: red is (0.2 + 0.6) / 2 = 0.4. Positions beyond either
  // end take the end stop.
  ExpectCases({
      {("vec4(grad4(1.0 / 3.0, " + stops + ", 1.0)").c_str(), {0.2f, 0.3f, 0.4f, 1}, 1e-5f},
      {("vec4(grad4(2.0 / 3.0, " + stops + ", 1.0)").c_str(), {0.6f, 0.5f, 0.4f, 1}, 1e-5f},
      {("vec4(grad4(0.5, " + stops + ", 1.0)").c_str(), {0.4f, 0.4f, 0.4f, 1}, 1e-5f},
      {("vec4(grad4(-2.0, " + stops + ", 1.0)").c_str(), {0, 0, 0, 1}, 0},
      {("vec4(grad4(5.0, " + stops + ", 1.0)").c_str(), {1, 1, 1, 1}, 0},
      {("vec4(grad4(1.0 / 6.0, " + stops + ", 1.0)").c_str(), {0.1f, 0.15f, 0.2f, 1}, 1e-5f},
  });
}

TEST_F(GlslLibrary, HashesStayInUnitInterval) {
  // 64 x 64 inputs spread over large positive and negative values.
  const char* expressions[] = {
      "vec4(hash11((pix.x - 32.0) * 37.7 + pix.y * 1013.1), hash21((pix - 32.0) * 91.3), "
      "hash22(pix * -7.9 + 0.5))",
      "vec4(hash32((pix - 32.0) * 1234.5), hash11(pix.x * pix.y))",
  };
  for (const char* expression : expressions) {
    const std::vector<RGBA> pixels = RunExpressionProbe(expression, 64, 64, {});
    ASSERT_EQ(pixels.size(), 64u * 64u) << expression;
    // The extremes start at the opposite ends of the interval so that the first values replace
    // them.
    float lowest = 1, highest = 0, sum = 0;
    for (const RGBA& p : pixels)
      for (float v : p) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        // The sum also catches NaN, which std::min and std::max pass over in this argument order
        // but which makes the mean NaN.
        sum += v;
      }
    EXPECT_GE(lowest, 0.0f) << expression;
    // The upper bound is strict: a hash may return 0 but not 1.
    EXPECT_LT(highest, 1.0f) << expression;
    // A hash that collapsed to a constant would still pass the range check.
    EXPECT_NEAR(sum / (pixels.size() * 4), 0.5f, 0.03f) << expression;
  }
}

TEST_F(GlslLibrary, MaskFollowsScopeAndSource) {
  struct MaskCase {
    RGBA texel;  // premultiplied input
    float scope, source, key;
    float expected;
  };
  // Straight grey 0.5 under alpha 0.8: luma 0.5.
  const RGBA grey = {0.4f, 0.4f, 0.4f, 0.8f};
  // With this texel the possible answers differ: 1 for full frame, 0.8 for alpha, 0.3 for the
  // person mask, and 0.5 for luma at the key, so a wrong branch shows. Luma keying selects the
  // darker side, so raising the key from 0.46 to 0.54 takes the result from 1 to 0.
  const MaskCase cases[] = {
      {grey, 0, 0, 0.12f, 1.0f},             // full frame
      {grey, 0, 1, 0.9f, 1.0f},              // full frame whatever the source
      {grey, 1, 0, 0.12f, 0.8f},             // alpha
      {grey, 1, 1, 0.5f, 0.5f},              // luma exactly at the key
      {grey, 1, 1, 0.46f, 1.0f},             // key - 0.04
      {grey, 1, 1, 0.54f, 0.0f},             // key + 0.04
      {{0, 0, 0, 0}, 1, 1, 0.0f, 0.0f},      // no alpha: never keyed in
      {grey, 1, 2, 0.9f, 0.3f},              // the person mask
      {{0, 0, 0, 0}, 1, 2, 0.0f, 0.0f},      // no alpha: never the person
      {grey, 0, 2, 0.5f, 1.0f},              // full frame over the person mask
      {grey, 1, 2.4f, 0.5f, 0.3f},           // source rounds to the person
      {grey, 1, 3, 0.5f, 0.8f},              // beyond the elements: alpha
      {grey, 1, 0.6f, 0.5f, 0.5f},           // source rounds to luma
  };
  for (const MaskCase& c : cases) {
    ProbeInputs inputs;
    inputs.inputTexture = MakeTexture(1, 1, {c.texel});
    // The person mask is bound in every case, so sources that should ignore it are tested with it
    // present.
    inputs.personMask = MakeTexture(1, 1, {{0.3f, 0, 0, 0}});
    inputs.uniforms = {{"Scope", c.scope}, {"Mask_Source", c.source}, {"Luma_Key", c.key}};
    const RGBA got = Evaluate("vec4(maskAt(vec2(0.5)))", inputs);
    EXPECT_NEAR(got[0], c.expected, 1e-4f)
        << "scope " << c.scope << " source " << c.source << " key " << c.key;
  }
}

TEST_F(GlslLibrary, InputAccessStaysInsideVisibleImage) {
  // A 4 x 4 allocation whose visible picture is the lower-left 2 x 2; the
  // rest is bright red that must never be read.
  std::vector<RGBA> texels(16, RGBA{1, 0, 0, 1});
  texels[0] = {0.1f, 0.2f, 0.0f, 0.4f};
  texels[1] = {0.2f, 0.1f, 0.0f, 0.4f};
  texels[4] = {0.0f, 0.3f, 0.1f, 0.5f};
  texels[5] = {0.1f, 0.1f, 0.1f, 0.5f};
  ProbeInputs inputs;
  // Nearest filtering keeps the red neighbours from blending in, which allows exact comparison.
  // Coordinates are scaled by maxUV: 0.75 * 0.5 * 4 = 1.5 lands in the middle of column 1.
  inputs.inputTexture = MakeTexture(4, 4, texels, GL_NEAREST);
  inputs.maxUV = {0.5f, 0.5f, 0, 0};
  // The two differences check that a coordinate outside the picture reads the same as one on its
  // edge. srcRGB divides by alpha: 0.1 / 0.4 = 0.25.
  ExpectCases({{"srcPM(vec2(0.25, 0.25))", texels[0], 0},
               {"srcPM(vec2(0.75, 0.75))", texels[5], 0},
               {"srcPM(vec2(0.75, 0.25))", texels[1], 0},
               {"srcPM(vec2(-5.0, 0.25)) - srcPM(vec2(0.0, 0.25))", {0, 0, 0, 0}, 0},
               {"srcPM(vec2(0.25, 3.0)) - srcPM(vec2(0.25, 1.0))", {0, 0, 0, 0}, 0},
               {"vec4(srcRGB(vec2(0.25, 0.25)), 1.0)", {0.25f, 0.5f, 0, 1}, 1e-6f}},
              inputs);
  const RGBA empty = {0, 0, 0, 0.00005f};
  inputs.inputTexture = MakeTexture(1, 1, {empty});
  inputs.maxUV = {1, 1, 0, 0};
  ExpectCases({{"vec4(srcRGB(vec2(0.5)), 1.0)", {0, 0, 0, 1}, 0}}, inputs);
}

// A constant mask has no slope to shade from, so the colour must come back as it went in, whether
// the mask is all 1 or all 0.
TEST_F(GlslLibrary, VolumeLeavesFlatFieldUnchanged) {
  const std::vector<RGBA> ones(16 * 16, RGBA{1, 1, 1, 1});
  const std::vector<RGBA> zeros(16 * 16, RGBA{0, 0, 0, 0});
  ProbeInputs inputs;
  inputs.maskField = MakeTexture(16, 16, ones);
  // Must match the 16 x 16 size of the mask texture.
  inputs.fieldTexel = {1.0f / 16, 1.0f / 16};
  ExpectCases({{"vec4(vol3D(vec3(0.2, 0.4, 0.6), vec2(0.5), 1.0), 1.0)", {0.2f, 0.4f, 0.6f, 1}, 1e-5f},
               {"vec4(vol3D(vec3(0.9, 0.1, 0.3), vec2(0.5), 0.0), 1.0)", {0.9f, 0.1f, 0.3f, 1}, 0},
               {"vol3DPM(vec4(0.1, 0.2, 0.3, 0.5), vec2(0.5), 1.0)", {0.1f, 0.2f, 0.3f, 0.5f}, 1e-5f}},
              inputs);
  // Far outside the person the colour is unchanged too.
  inputs.maskField = MakeTexture(16, 16, zeros);
  ExpectCases({{"vec4(vol3D(vec3(0.2, 0.4, 0.6), vec2(0.5), 1.0), 1.0)", {0.2f, 0.4f, 0.6f, 1}, 1e-6f}},
              inputs);
}

TEST_F(GlslLibrary, FieldAccessorsClampAndSplitChannels) {
  // Every texel is alike, so filtering and sample position cannot affect the expected values.
  const std::vector<RGBA> field(4 * 4, RGBA{0.25f, 0.5f, 0.75f, 1.0f});
  const std::vector<RGBA> phys(4 * 4, RGBA{0.1f, -0.2f, 0.03f, -0.04f});
  ProbeInputs inputs;
  inputs.maskField = MakeTexture(4, 4, field);
  inputs.physField = MakeTexture(4, 4, phys);
  // Gives aspect 2 and a pixel size of 1 / 100 = 0.01. Body velocity x becomes 0.1 * 2 * 1.6 =
  // 0.32, and inertia x becomes 0.03 * 2 * 2 = 0.12, where the second 2 is the Inertia uniform.
  inputs.resolution = {200, 100};
  inputs.uniforms = {{"Inertia", 2.0f}};
  ExpectCases({{"field(vec2(-3.0, 9.0))", {0.25f, 0.5f, 0.75f, 1}, 1e-6f},
               {"vec4(bodyVel(vec2(0.5)), inertiaD(vec2(0.5)))", {0.1f, -0.2f, 0.03f, -0.04f}, 1e-6f},
               // P space: x scaled by the aspect 2; body velocity gain 1.6; inertia scaled by Inertia.
               {"vec4(bodyVelP(vec2(0.5)), inertiaP(vec2(0.5)))", {0.32f, -0.32f, 0.12f, -0.08f}, 1e-5f},
               {"vec4(toP(vec2(0.5, 0.25)), toUV(vec2(1.0, 0.25)))", {1.0f, 0.25f, 0.5f, 0.25f}, 1e-6f},
               {"vec4(rot2(0.5 * PI) * vec2(1.0, 0.0), ASPECT(), PX())", {0, 1, 2, 0.01f}, 1e-6f}},
              inputs);
}

}  // namespace
