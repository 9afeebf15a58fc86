// The GL passes around the person network on llvmpipe: the network's input
// (the reduced picture and the tensor) made from the frame input, the plain
// bilinear upsampling of its probability and the guided-filter refinement of
// the mask, each against a CPU reference in double of what it must compute;
// the passes of a frame as person_look_bench times them and the look pictures
// it writes; and the whole person stage on a still picture and on a moving clip.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "DrawCounter.h"
#include "FieldTestSupport.h"
#include "GLAllocationCounter.h"
#include "GLTestSupport.h"
#include "PersonLooks.h"
#include "common/Image.h"
#include "gpu/Pass.h"
#include "person/refine/MaskRefinement.h"
#include "person/refine/NetworkInput.h"
#include "person/PersonStage.h"

namespace {

using field_test::ToHalf;
using field_test::ToUnorm8;
using person_look::BoxAverage;
using person_look::ClipFrame;
using person_look::ClipPath;
using person_look::Colour;
using person_look::FrameTexture;
using person_look::MakePicture;
using person_look::Picture;
using person_look::Plane;
using person_look::ReadPlane;
using person_look::ReadTexture;
using person_look::SmoothStep;
using person_look::kAstronautClip;
using person_look::kHopperClip;

const RGBA kPadding = {1.0f, 0.0f, 1.0f, 1.0f};  // magenta: must never show up

// Random premultiplied colours on the 8-bit grid (what an RGBA8 texture holds).
Picture RandomPicture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  return MakePicture(width, height, [&](int, int) {
    const int a = byte(random);
    auto component = [&] { return static_cast<float>(byte(random) * a / 255) / 255.0f; };
    const float r = component(), g = component(), b = component();
    return RGBA{r, g, b, static_cast<float>(a) / 255.0f};
  });
}

// The picture as GL stores it in `format` (8-bit or half float).
Picture Stored(Picture picture, GLenum format) {
  for (RGBA& texel : picture.texels)
    for (float& c : texel) c = format == GL_RGBA8 ? ToUnorm8(c) : ToHalf(c);
  return picture;
}

double Luma(const Colour& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

// The network's input tensor: texel (x, r) the picture's average over its
// footprint, row r = 0 the picture's top; alpha 0. Rows in memory order.
std::vector<Colour> TensorReference(const Picture& picture, int tensorW, int tensorH) {
  const double sx = double(picture.width) / tensorW, sy = double(picture.height) / tensorH;
  std::vector<Colour> tensor;
  for (int r = 0; r < tensorH; ++r)
    for (int x = 0; x < tensorW; ++x) {
      Colour c = BoxAverage(picture, x * sx, (x + 1) * sx, picture.height - (r + 1) * sy, picture.height - r * sy);
      c[3] = 0;
      tensor.push_back(c);
    }
  return tensor;
}

// A probability tensor (row 0 the picture's top), as values and as the
// RGBA16F texture holds them (probability in r; g, b, a junk the passes must ignore).
struct Probability {
  int width = 0, height = 0;
  std::vector<double> values;  // rows in memory order, half-rounded
  std::vector<RGBA> texels;
  double At(int x, int row) const { return values[static_cast<size_t>(row) * width + x]; }
};

Probability MakeProbability(int width, int height, const std::function<float(int, int)>& value) {
  Probability p{width, height, {}, {}};
  std::mt19937 random(99);
  std::uniform_real_distribution<float> junk(-4.0f, 4.0f);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      const float v = ToHalf(value(x, row));
      p.values.push_back(v);
      p.texels.push_back({v, junk(random), junk(random), junk(random)});
    }
  return p;
}

Probability RandomProbability(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  return MakeProbability(width, height, [&](int, int) { return unit(random); });
}

// Values on the tensor grid (`at(x, row)`, row 0 the picture's top)
// upsampled bilinearly (half-texel centres, border extended) at picture
// point (u, v), v = 0 the picture's bottom.
double GridBilinear(int width, int height, const std::function<double(int, int)>& at, double u, double v) {
  const double tx = u * width - 0.5, ty = (1.0 - v) * height - 0.5;
  const int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
  const double fx = tx - x0, fy = ty - y0;
  auto clamped = [&](int x, int y) { return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1)); };
  return (1 - fy) * ((1 - fx) * clamped(x0, y0) + fx * clamped(x0 + 1, y0)) +
         fy * ((1 - fx) * clamped(x0, y0 + 1) + fx * clamped(x0 + 1, y0 + 1));
}

// The probability upsampled bilinearly.
double BilinearReference(const Probability& p, double u, double v) {
  return GridBilinear(
      p.width, p.height, [&](int x, int row) { return p.At(x, row); }, u, v);
}

// The mean over the (2 radius + 1)^2 window cut at the border, directly in 2D.
Plane BoxMean(const Plane& in, int radius) {
  Plane out(in.width, in.height);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      double sum = 0;
      int count = 0;
      for (int j = std::max(0, y - radius); j <= std::min(in.height - 1, y + radius); ++j)
        for (int i = std::max(0, x - radius); i <= std::min(in.width - 1, x + radius); ++i) {
          sum += in.At(i, j);
          ++count;
        }
      out.At(x, y) = sum / count;
    }
  return out;
}

Plane Map(const Plane& a, const Plane& b, const std::function<double(double, double)>& f) {
  Plane out(a.width, a.height);
  for (size_t i = 0; i < out.v.size(); ++i) out.v[i] = f(a.v[i], b.v[i]);
  return out;
}

// The picture reduced to width x height: each texel the picture's box
// average over its footprint (GL orientation, as the picture).
Picture ReducedReference(const Picture& picture, int width, int height) {
  const double sx = double(picture.width) / width, sy = double(picture.height) / height;
  return MakePicture(width, height, [&](int x, int y) {
    const Colour c = BoxAverage(picture, x * sx, (x + 1) * sx, y * sy, (y + 1) * sy);
    return RGBA{float(c[0]), float(c[1]), float(c[2]), float(c[3])};
  });
}

// What the refinement reads, as its textures hold it: the network's
// probability and input tensor on the tensor grid (half floats), and the
// reduced picture at the refined size (floats).
struct RefineInputs {
  Probability p;
  std::vector<Colour> tensor;  // rows in memory order (row 0 the picture's top)
  Picture reduced;             // GL orientation
};

// The inputs for a picture at the refined size: the tensor is its box
// average over each tensor texel's footprint, as the network's input pass
// makes it.
RefineInputs MakeRefineInputs(const Picture& reduced, const Probability& p) {
  RefineInputs in{p, TensorReference(reduced, p.width, p.height), reduced};
  for (Colour& c : in.tensor)
    for (double& v : c) v = ToHalf(static_cast<float>(v));
  return in;
}

// The guided filter on the tensor grid (He and Sun's subsampled form) with
// windows cut at the border, and the mask at the reduced picture's size.
struct FastGuidedReference {
  Plane a{0, 0}, b{0, 0};          // tensor grid, rows in memory order
  Plane meanA{0, 0}, meanB{0, 0};  // their window means
  Plane mask{0, 0};                // refined size, GL orientation
};

FastGuidedReference FastGuidedFilter(const RefineInputs& in, const person::GuidedFilterSettings& settings) {
  const int gw = in.p.width, gh = in.p.height, radius = settings.radius;
  Plane I(gw, gh), P(gw, gh);
  for (int row = 0; row < gh; ++row)
    for (int x = 0; x < gw; ++x) {
      I.At(x, row) = Luma(in.tensor[static_cast<size_t>(row) * gw + x]);
      P.At(x, row) = in.p.At(x, row);
    }
  const Plane meanI = BoxMean(I, radius), meanP = BoxMean(P, radius);
  const Plane corrI = BoxMean(Map(I, I, [](double a, double b) { return a * b; }), radius);
  const Plane corrIP = BoxMean(Map(I, P, [](double a, double b) { return a * b; }), radius);
  FastGuidedReference r;
  r.a = r.b = Plane(gw, gh);
  for (size_t i = 0; i < r.a.v.size(); ++i) {
    const double variance = std::max(corrI.v[i] - meanI.v[i] * meanI.v[i], 0.0);
    const double covariance = corrIP.v[i] - meanI.v[i] * meanP.v[i];
    r.a.v[i] = covariance / (variance + settings.epsilon);
    r.b.v[i] = meanP.v[i] - r.a.v[i] * meanI.v[i];
  }
  r.meanA = BoxMean(r.a, radius);
  r.meanB = BoxMean(r.b, radius);
  const int w = in.reduced.width, h = in.reduced.height;
  r.mask = Plane(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w, v = (y + 0.5) / h;
      const double A = GridBilinear(
          gw, gh, [&](int i, int j) { return r.meanA.At(i, j); }, u, v);
      const double B = GridBilinear(
          gw, gh, [&](int i, int j) { return r.meanB.At(i, j); }, u, v);
      const RGBA& c = in.reduced.At(x, y);
      const double q = std::clamp(A * Luma({c[0], c[1], c[2], c[3]}) + B, 0.0, 1.0);
      r.mask.At(x, y) = SmoothStep(settings.curveLow, settings.curveHigh, q);
    }
  return r;
}

// Whether `got` is what a half-float target can hold of `want`: 1e-3
// relative (1e-3 of 0.25 near 0; writes may truncate), plus `extra`.
::testing::AssertionResult NearHalf(double got, double want, double extra = 0.0) {
  const double tolerance = 1e-3 * std::max(std::fabs(want), 0.25) + extra;
  if (std::fabs(got - want) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " vs " << want << " (tolerance " << tolerance << ")";
}

// Where a row or column of values first crosses 0.5, in texel-edge
// coordinates (texel i's centre at i + 0.5), linearly between centres; the
// number of crossings in `count`.
double HalfCrossing(const std::vector<double>& line, int* count) {
  double at = -1;
  *count = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if ((line[i] < 0.5) != (line[i + 1] < 0.5) && ++*count == 1)
      at = i + 0.5 + (0.5 - line[i]) / (line[i + 1] - line[i]);
  return at;
}

// Compares a plane read back from a pass with its reference: within
// `relative` of max(|want|, floor), plus `absolute` (1 + |want|), texel by
// texel.
void ExpectPlane(const char* what, const Plane& got, const Plane& want, double relative, double floor,
                 double absolute = 0.0) {
  ASSERT_EQ(got.width, want.width) << what;
  ASSERT_EQ(got.height, want.height) << what;
  int bad = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      const double tolerance =
          relative * std::max(std::fabs(want.At(x, y)), floor) + absolute * (1 + std::fabs(want.At(x, y)));
      if (!(std::fabs(got.At(x, y) - want.At(x, y)) <= tolerance) && ++bad <= 5)
        ADD_FAILURE() << what << " at " << x << ", " << y << ": " << got.At(x, y) << " vs " << want.At(x, y);
    }
  EXPECT_EQ(bad, 0) << what;
}

class PersonRefine : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(quad.Initialise());
  }
  void TearDown() override {
    networkInput.Release();
    refinement.Release();
    upsampled.Release();
    quad.Release();
    GLTest::TearDown();
  }

  // The texture a host hands over: `visible` at the lower left of an
  // allocW x allocH texture whose other texels are magenta.
  GLuint HostTexture(const Picture& visible, int allocW, int allocH, GLenum format = GL_RGBA8) {
    std::vector<RGBA> texels(static_cast<size_t>(allocW) * allocH, kPadding);
    for (int y = 0; y < visible.height; ++y)
      for (int x = 0; x < visible.width; ++x) texels[static_cast<size_t>(y) * allocW + x] = visible.At(x, y);
    return MakeTexture(allocW, allocH, texels, GL_LINEAR, format);
  }
  GLuint ProbabilityTexture(const Probability& p) {
    return MakeTexture(p.width, p.height, p.texels, GL_LINEAR, GL_RGBA16F);
  }

  // The network's input passes, reducing to the refined size for the
  // picture (or to `reduced` when given).
  bool RunTensor(GLuint frame, const Picture& visible, int allocW, int allocH, int tensorW, int tensorH,
                 person::RefinedSize reduced = {}) {
    if (reduced.width == 0) reduced = person::RefinedMaskSize(visible.width, visible.height);
    return networkInput.Run(frame, float(visible.width) / allocW, float(visible.height) / allocH, visible.width,
                            visible.height, reduced.width, reduced.height, tensorW, tensorH, quad);
  }

  // The refinement's inputs as textures.
  struct RefineTextures {
    GLuint probability = 0, tensor = 0, reduced = 0;
  };
  RefineTextures Textures(const RefineInputs& in) {
    std::vector<RGBA> tensor;
    for (const Colour& c : in.tensor) tensor.push_back({float(c[0]), float(c[1]), float(c[2]), 3.0f});  // alpha: junk
    return {ProbabilityTexture(in.p), MakeTexture(in.p.width, in.p.height, tensor, GL_NEAREST, GL_RGBA16F),
            MakeTexture(in.reduced.width, in.reduced.height, in.reduced.texels, GL_NEAREST, GL_RGBA32F)};
  }
  bool RunRefinement(const RefineInputs& in, const RefineTextures& inputs) {
    return refinement.Run(inputs.probability, inputs.tensor, in.p.width, in.p.height, inputs.reduced, in.reduced.width,
                          in.reduced.height, quad);
  }
  bool RunRefinement(const RefineInputs& in) { return RunRefinement(in, Textures(in)); }
  // The refined mask (r) as a plane.
  Plane RefinedMask() { return ReadPlane(refinement.Mask(), refinement.Width(), refinement.Height()); }
  // The refinement's passes against the reference: a and b (32-bit floats),
  // their means, and the mask (a half float; the curve's slope, up to 1.5 /
  // (high - low), magnifies what float arithmetic leaves, within the
  // tolerance at these sizes). The float sums of a window's moments are off
  // by a few 1e-8 per texel, which a and b carry divided by var(I) + epsilon,
  // in proportion to 1 + |a|.
  void ExpectRefinement(const RefineInputs& in) {
    const person::GuidedFilterSettings& settings = refinement.Settings();
    const FastGuidedReference want = FastGuidedFilter(in, settings);
    const int gw = in.p.width, gh = in.p.height, window = 2 * settings.radius + 1;
    const double sums = 4e-9 * window * window / settings.epsilon;
    ExpectPlane("a", ReadPlane(refinement.Coefficients(), gw, gh, 0), want.a, 1e-5, 1.0, sums);
    ExpectPlane("b", ReadPlane(refinement.Coefficients(), gw, gh, 1), want.b, 1e-5, 1.0, sums);
    ExpectPlane("mean a", ReadPlane(refinement.MeanCoefficients(), gw, gh, 0), want.meanA, 1e-5, 1.0, sums);
    ExpectPlane("mean b", ReadPlane(refinement.MeanCoefficients(), gw, gh, 1), want.meanB, 1e-5, 1.0, sums);
    ExpectPlane("mask", RefinedMask(), want.mask, 1e-3, 0.25);
  }
  // The probability drawn bilinearly at width x height (r) as a plane.
  Plane Upsampled(const Probability& p, GLuint probability, int width, int height) {
    return person_look::Upsampled(refinement, probability, p.width, p.height, width, height, upsampled, quad);
  }

  ffglex::FFGLScreenQuad quad;
  person::NetworkInput networkInput;
  person::MaskRefinement refinement;
  ffglex::FFGLFBO upsampled;
};

// ---------------------------------------------------------------------------
// The network's input: the reduced picture and the tensor.

struct TensorCase {
  const char* name;
  int tensorW, tensorH;
  int visibleW, visibleH;
  int allocW, allocH;
  GLenum format;  // of the frame input
};

// llvmpipe filters an 8-bit texture in 8-bit fixed point: each bilinear tap
// comes back rounded to a 1/255 step. Half-float inputs are filtered in float.
double InputFilterTolerance(GLenum format) { return format == GL_RGBA8 ? 1.0 / 255.0 : 0.0; }

// One step of a half float at `value`.
double HalfStep(double value) {
  int exponent = 0;
  std::frexp(std::max(std::fabs(value), 6.1e-5), &exponent);
  return std::ldexp(1.0, exponent - 11);
}

TEST_F(PersonRefine, TensorIsTheVisiblePicturesBoxAverageTopRowFirst) {
  // Every case is padded. Pictures up to 480 wide are their own reduced
  // picture, and each tensor footprint touches at most 8 of its texels per
  // axis, where the taps are exact (larger pictures: the next test).
  const TensorCase cases[] = {
      {"8x, each tap 2 x 2 texels", 32, 18, 256, 144, 272, 150, GL_RGBA16F},
      {"5.3x, footprints cut through texels", 32, 18, 170, 96, 192, 100, GL_RGBA16F},
      {"square tensor, 6.25x by 3.75x", 64, 64, 400, 240, 416, 256, GL_RGBA16F},
      {"480 x 270 into 256 x 144 (1.875x), 8-bit", 256, 144, 480, 270, 480, 272, GL_RGBA8},
  };
  for (const TensorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = Stored(RandomPicture(c.visibleW, c.visibleH, 17), c.format);
    ASSERT_TRUE(RunTensor(HostTexture(picture, c.allocW, c.allocH, c.format), picture, c.allocW, c.allocH, c.tensorW,
                          c.tensorH));
    ASSERT_EQ(networkInput.Width(), c.tensorW);
    ASSERT_EQ(networkInput.Height(), c.tensorH);
    const std::vector<RGBA> got = ReadTexture(networkInput.Texture(), c.tensorW, c.tensorH);
    const std::vector<Colour> want = TensorReference(picture, c.tensorW, c.tensorH);
    int bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
      for (int ch = 0; ch < 4; ++ch) {
        const auto near = NearHalf(got[i][ch], want[i][ch], InputFilterTolerance(c.format));
        if (!near && ++bad <= 5)
          ADD_FAILURE() << "texel " << i % c.tensorW << ", row " << i / c.tensorW << " channel " << ch << ": "
                        << near.message();
      }
    EXPECT_EQ(bad, 0);
  }
}

TEST_F(PersonRefine, TensorOfAPictureOfTheTensorSizeIsThePictureFlipped) {
  struct Case {
    const char* name;
    int w, h, allocW, allocH;
    GLenum format;
  };
  const Case cases[] = {
      {"32 x 18 half floats, padded", 32, 18, 40, 20, GL_RGBA16F},
      {"256 x 144 8-bit, unpadded", 256, 144, 256, 144, GL_RGBA8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = Stored(RandomPicture(c.w, c.h, 5), c.format);
    ASSERT_TRUE(RunTensor(HostTexture(picture, c.allocW, c.allocH, c.format), picture, c.allocW, c.allocH, c.w, c.h));
    const std::vector<RGBA> got = ReadTexture(networkInput.Texture(), c.w, c.h);
    int bad = 0;
    for (int row = 0; row < c.h; ++row)
      for (int x = 0; x < c.w; ++x) {
        const RGBA& want = picture.At(x, c.h - 1 - row);
        const RGBA& texel = got[static_cast<size_t>(row) * c.w + x];
        // The texel itself, to the rounding of the half-float target (and
        // 1e-5 of its neighbours: float texture coordinates put the taps a
        // hair off the texel's centre, by up to 1e-5 texels when the float
        // reduced picture is read).
        for (int ch = 0; ch < 3; ++ch)
          if (std::fabs(texel[ch] - ToHalf(want[ch])) > HalfStep(want[ch]) + 1e-5 && ++bad <= 5)
            ADD_FAILURE() << x << ", row " << row << " channel " << ch << ": " << texel[ch] << " vs " << want[ch];
        if (texel[3] != 0.0f && ++bad <= 5) ADD_FAILURE() << x << ", row " << row << " alpha " << texel[3];
      }
    EXPECT_EQ(bad, 0);
  }
}

TEST_F(PersonRefine, TensorOfAPictureOverEightTimesLargerAveragesFlatAndRampPicturesExactly) {
  // 15x (a 3840-wide input into 256), straight from a picture no larger than
  // the reduced size, or through a reduction of 7.5x (beyond the 3 x 3 taps'
  // exact reach) and then 2x: runs of 3 or 4 texels are each sampled at their
  // centre of mass, which is exact for a linear ramp. On the 8-bit grid:
  // r = x / 255, g = y / 255.
  struct Case {
    const char* name;
    person::RefinedSize reduced;
  };
  const Case cases[] = {{"the picture is the reduced picture", {}}, {"reduced to 32 x 18 first", {32, 18}}};
  const int tensorW = 16, tensorH = 9, w = 240, h = 135;
  const Picture ramp = MakePicture(w, h, [](int x, int y) { return RGBA{x / 255.0f, y / 255.0f, 0.4f, 1.0f}; });
  const Picture picture = Stored(ramp, GL_RGBA16F);
  const GLuint frame = HostTexture(picture, 256, 136, GL_RGBA16F);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RunTensor(frame, picture, 256, 136, tensorW, tensorH, c.reduced));
    const std::vector<RGBA> got = ReadTexture(networkInput.Texture(), tensorW, tensorH);
    const std::vector<Colour> want = TensorReference(picture, tensorW, tensorH);
    for (size_t i = 0; i < got.size(); ++i)
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_TRUE(NearHalf(got[i][ch], want[i][ch], 0.0)) << "texel " << i << " channel " << ch;
    // The top row holds the picture's top: g near (135 - 7.5) / 255.
    EXPECT_NEAR(got[0][1], 127.0 / 255.0, 1e-3);
  }
}

struct TapsCase {
  int from, to;
  int want;
};

TEST(PersonFootprintTaps, FewestTapsPerAxisThatAverageEveryFootprintExactly) {
  const TapsCase cases[] = {
      {512, 256, 1},   // 2x: two whole texels
      {288, 144, 1},   //
      {256, 256, 1},   // 1x
      {48, 256, 1},    // enlarged: at most 2 texels
      {270, 144, 2},   // 1.875x: some footprints touch 3
      {384, 144, 2},   // 2.67x: up to 4
      {300, 100, 2},   // 3x, whole texels
      {400, 100, 2},   // 4x, whole texels
      {500, 100, 3},   // 5x
      {600, 100, 3},   // 6x, whole texels
      {550, 120, 3},   // 4.6x: up to 6
      {910, 144, 4},   // 6.3x: up to 8
      {1024, 128, 4},  // 8x, whole texels
      {1920, 256, 4},  // 7.5x: up to 8
      {3840, 256, 4},  // 15x: the most there are (close, not exact)
      {0, 256, 1},     // nothing to average
  };
  for (const TapsCase& c : cases) EXPECT_EQ(person::FootprintTaps(c.from, c.to), c.want) << c.from << " into " << c.to;
}

TEST_F(PersonRefine, ReducedPictureIsTheVisiblePicturesBoxAverageAtTheRefinedSize) {
  // Up to 6 texels per footprint and axis: exact with 3 x 3 taps.
  struct Case {
    const char* name;
    int visibleW, visibleH, allocW, allocH;
    GLenum format;
    person::RefinedSize reduced;  // the refined size when 0 x 0
    person::RefinedSize want;
  };
  const Case cases[] = {
      {"1920 x 1080, 8-bit, padded (4x, 2 x 2 taps)", 1920, 1080, 1920, 1088, GL_RGBA8, {}, {480, 270}},
      {"1000 x 600, footprints cut through texels", 1000, 600, 1024, 608, GL_RGBA16F, {}, {480, 288}},
      {"1080 x 1920 portrait", 1080, 1920, 1080, 1920, GL_RGBA16F, {}, {480, 853}},
      {"5x, 3 x 3 taps", 600, 340, 608, 344, GL_RGBA8, {120, 68}, {120, 68}},
      {"4.6x, 3 x 3 taps", 550, 310, 550, 310, GL_RGBA16F, {120, 68}, {120, 68}},
      {"48 x 27, not reduced", 48, 27, 56, 32, GL_RGBA8, {}, {48, 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = Stored(RandomPicture(c.visibleW, c.visibleH, 29), c.format);
    ASSERT_TRUE(
        RunTensor(HostTexture(picture, c.allocW, c.allocH, c.format), picture, c.allocW, c.allocH, 16, 9, c.reduced));
    ASSERT_EQ(networkInput.ReducedWidth(), c.want.width);
    ASSERT_EQ(networkInput.ReducedHeight(), c.want.height);
    const std::vector<RGBA> got = ReadTexture(networkInput.Reduced(), c.want.width, c.want.height);
    const Picture want = ReducedReference(picture, c.want.width, c.want.height);
    int bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
      for (int ch = 0; ch < 4; ++ch) {
        const auto near = NearHalf(got[i][ch], want.texels[i][static_cast<size_t>(ch)], InputFilterTolerance(c.format));
        if (!near && ++bad <= 5) ADD_FAILURE() << "texel " << i << " channel " << ch << ": " << near.message();
      }
    EXPECT_EQ(bad, 0);
  }
}

TEST_F(PersonRefine, TensorOffTheReducedPicturesGridIsTheReducedPicturesBoxAverage) {
  // Where tensor footprints cut through reduced texels, each of those counts
  // as uniform: the tensor is the reduced picture's box average (2 x 2 taps
  // up to 4 reduced texels per footprint, 4 x 4 up to 8).
  const TensorCase cases[] = {
      {"1920 x 1080, 480 x 270 into 256 x 144 (2 x 2 taps), 8-bit", 256, 144, 1920, 1080, 1920, 1088, GL_RGBA8},
      {"4:3, 480 x 360 into 144 rows (2 x 2 taps)", 256, 144, 1440, 1080, 1440, 1088, GL_RGBA16F},
      {"portrait, 480 x 853 into 144 rows (4 x 4 taps)", 256, 144, 1080, 1920, 1088, 1920, GL_RGBA16F},
  };
  for (const TensorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = Stored(RandomPicture(c.visibleW, c.visibleH, 37), c.format);
    ASSERT_TRUE(RunTensor(HostTexture(picture, c.allocW, c.allocH, c.format), picture, c.allocW, c.allocH, c.tensorW,
                          c.tensorH));
    const person::RefinedSize reduced = person::RefinedMaskSize(c.visibleW, c.visibleH);
    const std::vector<RGBA> got = ReadTexture(networkInput.Texture(), c.tensorW, c.tensorH);
    const std::vector<Colour> want =
        TensorReference(ReducedReference(picture, reduced.width, reduced.height), c.tensorW, c.tensorH);
    int bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
      for (int ch = 0; ch < 4; ++ch) {
        const auto near = NearHalf(got[i][ch], want[i][ch], InputFilterTolerance(c.format));
        if (!near && ++bad <= 5) ADD_FAILURE() << "texel " << i << " channel " << ch << ": " << near.message();
      }
    EXPECT_EQ(bad, 0);
  }
}

// ---------------------------------------------------------------------------
// The plain bilinear upsampling.

TEST_F(PersonRefine, UpsampledProbabilityIsBilinearWithRowsFlipped) {
  const Probability p = RandomProbability(8, 5, 3);
  const GLuint texture = ProbabilityTexture(p);
  const std::array<int, 2> sizes[] = {{48, 27}, {37, 23}, {8, 5}, {5, 3}, {1, 1}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const Plane got = Upsampled(p, texture, w, h);
    ASSERT_EQ(got.width, w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_TRUE(NearHalf(got.At(x, y), BilinearReference(p, (x + 0.5) / w, (y + 0.5) / h))) << x << ", " << y;
  }
  // At the tensor's size it is the tensor, flipped.
  const Plane same = Upsampled(p, texture, 8, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_TRUE(NearHalf(same.At(x, y), p.At(x, 4 - y))) << x << ", " << y;
}

TEST_F(PersonRefine, TensorThenUpsamplingKeepsThePictureUpright) {
  // A picture bright in its top-left quarter only, through the tensor (top
  // row first) and back (bottom row first): bright in the top-left again.
  const int w = 64, h = 36;
  const Picture picture = MakePicture(w, h, [&](int x, int y) {
    return x < w / 2 && y >= h / 2 ? RGBA{1, 1, 1, 1} : RGBA{0, 0, 0, 1};
  });
  ASSERT_TRUE(RunTensor(HostTexture(picture, w, h), picture, w, h, 16, 9));
  const Probability p{16, 9, {}, {}};
  const Plane back = Upsampled(p, networkInput.Texture(), w, h);
  ASSERT_EQ(back.width, w);
  EXPECT_GT(back.At(8, h - 5), 0.99);      // top left
  EXPECT_LT(back.At(8, 4), 0.01);          // bottom left
  EXPECT_LT(back.At(w - 8, h - 5), 0.01);  // top right
}

// ---------------------------------------------------------------------------
// The refinement.

struct RefinedSizeCase {
  int visibleW, visibleH, maxWidth;
  person::RefinedSize want;
};

TEST(PersonRefinedSize, AtMostTheWidthAskedAndAtMost960WithTheVisibleAspect) {
  const int standard = person::GuidedFilterSettings{}.width;
  ASSERT_EQ(standard, 480);
  const RefinedSizeCase cases[] = {
      {1920, 1080, standard, {480, 270}}, {3840, 2160, standard, {480, 270}}, {1280, 720, standard, {480, 270}},
      {640, 360, standard, {480, 270}},   {480, 270, standard, {480, 270}},   {400, 300, standard, {400, 300}},
      {1000, 601, standard, {480, 288}},  {1080, 1920, standard, {480, 853}}, {48, 27, standard, {48, 27}},
      {4000, 3, standard, {480, 1}},      {1, 1, standard, {1, 1}},           {0, 100, standard, {0, 0}},
      {1920, 1080, 960, {960, 540}},      {1920, 1080, 2000, {960, 540}},     {1920, 1080, 0, {1, 1}},
      {1000, 601, 640, {640, 385}},
  };
  for (const RefinedSizeCase& c : cases)
    EXPECT_EQ(person::RefinedMaskSize(c.visibleW, c.visibleH, c.maxWidth), c.want)
        << c.visibleW << " x " << c.visibleH << " at most " << c.maxWidth;
}

TEST(PersonRefineSettings, AreClampedToWhatThePassesTake) {
  struct Case {
    person::GuidedFilterSettings asked, want;
  };
  const Case cases[] = {
      {{480, 1, 1e-3f, 0.25f, 0.75f}, {480, 1, 1e-3f, 0.25f, 0.75f}},
      {{2000, 0, 0.0f, -1.0f, 2.0f}, {960, 1, 1e-6f, 0.0f, 1.0f}},
      {{0, 99, 1.0f, 0.6f, 0.4f}, {1, 8, 1.0f, 0.6f, 0.61f}},
      {{640, 3, 1e-2f, 1.0f, 1.0f}, {640, 3, 1e-2f, 0.99f, 1.0f}},
  };
  person::MaskRefinement refinement;
  for (const Case& c : cases) {
    refinement.SetSettings(c.asked);
    const person::GuidedFilterSettings& got = refinement.Settings();
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.radius, c.want.radius);
    EXPECT_FLOAT_EQ(got.epsilon, c.want.epsilon);
    EXPECT_FLOAT_EQ(got.curveLow, c.want.curveLow);
    EXPECT_FLOAT_EQ(got.curveHigh, c.want.curveHigh);
  }
}

struct FilterCase {
  const char* name;
  person::GuidedFilterSettings settings;
  int refinedW, refinedH;
  int tensorW, tensorH;
};

TEST_F(PersonRefine, RefinedMaskIsTheFastGuidedFilterOfTensorAndProbability) {
  const FilterCase cases[] = {
      {"defaults, 48 x 27 from 8 x 5", {}, 48, 27, 8, 5},
      {"radius 2, epsilon 1e-2, curve 0.1 to 0.9", {480, 2, 1e-2f, 0.1f, 0.9f}, 48, 27, 8, 5},
      {"radius 1, epsilon 1e-4, 96 x 54 from 16 x 9", {480, 1, 1e-4f, 0.25f, 0.75f}, 96, 54, 16, 9},
      {"twice the grid, 64 x 36 from 32 x 18, radius 3", {480, 3, 1e-3f, 0.3f, 0.7f}, 64, 36, 32, 18},
      {"a square grid under a portrait, 27 x 48 from 12 x 12", {}, 27, 48, 12, 12},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Smooth shapes with texture, so both flat and busy windows occur.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.08f, 0.08f);
    const Picture picture = MakePicture(c.refinedW, c.refinedH, [&](int x, int y) {
      const float u = float(x) / c.refinedW, v = float(y) / c.refinedH;
      const bool inside = (u - 0.45f) * (u - 0.45f) + (v - 0.4f) * (v - 0.4f) < 0.09f;
      const float g = std::clamp((inside ? 0.75f : 0.25f) + (u > 0.8f ? noise(random) : 0.0f), 0.0f, 1.0f);
      return RGBA{g, g * 0.9f, g * 0.8f, 1.0f};
    });
    const RefineInputs in = MakeRefineInputs(picture, RandomProbability(c.tensorW, c.tensorH, 8));
    refinement.SetSettings(c.settings);
    ASSERT_TRUE(RunRefinement(in));
    ASSERT_EQ(refinement.Width(), c.refinedW);
    ASSERT_EQ(refinement.Height(), c.refinedH);
    ExpectRefinement(in);
  }
}

TEST_F(PersonRefine, FlatProbabilityStaysFlatOverAnyGuide) {
  // cov(I, p) = 0: a = 0, b = p, and the mask is the curve of p everywhere.
  const Picture picture = RandomPicture(48, 27, 31);
  for (float level : {0.0f, 0.3f, 0.5f, 0.7f, 1.0f}) {
    SCOPED_TRACE(level);
    const RefineInputs in = MakeRefineInputs(picture, MakeProbability(8, 5, [&](int, int) { return level; }));
    ASSERT_TRUE(RunRefinement(in));
    const Plane got = RefinedMask();
    const double want = SmoothStep(0.25, 0.75, in.p.values[0]);
    for (size_t i = 0; i < got.v.size(); ++i) ASSERT_TRUE(NearHalf(got.v[i], want)) << "texel " << i;
  }
}

TEST_F(PersonRefine, ConstantGuideGivesTheBoxSmoothedUpsampledProbability) {
  // var(I) = cov(I, p) = 0: a = 0, b = mean(p), q = bilinear(box(box(p))).
  for (float grey : {0.0f, 0.5f}) {
    SCOPED_TRACE(grey);
    const Picture picture = MakePicture(48, 27, [&](int, int) { return RGBA{grey, grey, grey, 1.0f}; });
    const RefineInputs in = MakeRefineInputs(picture, RandomProbability(8, 5, 12));
    refinement.SetSettings({480, 2, 4e-3f, 0.25f, 0.75f});
    ASSERT_TRUE(RunRefinement(in));
    Plane p(8, 5);
    p.v = in.p.values;
    const Plane smoothed = BoxMean(BoxMean(p, 2), 2);
    const Plane got = RefinedMask();
    for (int y = 0; y < 27; ++y)
      for (int x = 0; x < 48; ++x) {
        const double q = GridBilinear(
            8, 5, [&](int i, int j) { return smoothed.At(i, j); }, (x + 0.5) / 48, (y + 0.5) / 27);
        ASSERT_TRUE(NearHalf(got.At(x, y), SmoothStep(0.25, 0.75, q))) << x << ", " << y;
      }
  }
}

// Where a row or column of values first crosses `level`, like HalfCrossing.
double Crossing(const std::vector<double>& line, double level) {
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if ((line[i] < level) != (line[i + 1] < level)) return i + 0.5 + (level - line[i]) / (line[i + 1] - line[i]);
  return -1;
}

struct EdgeCase {
  const char* name;
  bool vertical;         // a vertical guide edge (a column boundary), else horizontal
  int guideEdge;         // texels below it (left of it) dark, from it on bright
  const float* profile;  // the probability along the edge's normal, tensor texels (left to right, or top down)
  person::GuidedFilterSettings settings;
  double reach;  // the refined crossing's largest distance from the guide edge
  double width;  // the refined mask's largest distance from 0.1 to 0.9
};

TEST_F(PersonRefine, GuideStepPullsTheMaskEdgeOntoIt) {
  // 48 x 27 refined from an 8 x 5 probability (6 texels per tensor texel,
  // 5.4 vertically). The bilinear mask crosses 0.5 two texels or more away
  // from the guide's edge, and takes 5 texels or more from 0.1 to 0.9. The
  // refined mask crosses at the edge, and steeply: where a window holds both
  // sides of the edge, a follows the step; a window on one side only has a
  // near 0 and its mean probability, so each side of the edge takes the mean
  // probability of its own side, and those lie on either side of 0.5. The
  // windows are 5 tensor texels wide at radius 2 (30 refined texels here),
  // 3 at radius 1, which still crosses at an edge 4 texels off, less steeply.
  const float rising[8] = {0, 0, 0, 0.2f, 0.8f, 1, 1, 1};      // bilinear crossing at 24
  const float falling[8] = {1, 1, 0.9f, 0.6f, 0.1f, 0, 0, 0};  // at 22.2
  const float topDown[5] = {1, 0.8f, 0.2f, 0, 0};              // at 16.2 from the bottom
  const person::GuidedFilterSettings standard;                 // radius 2
  const person::GuidedFilterSettings radius1{480, 1, 1e-3f, 0.25f, 0.75f};
  const person::GuidedFilterSettings epsilon4e3{480, 2, 4e-3f, 0.25f, 0.75f};
  const EdgeCase cases[] = {
      {"edge 2 texels left of the bilinear crossing", true, 22, rising, standard, 0.5, 1.5},
      {"edge 2 texels right of it", true, 26, rising, standard, 0.5, 1.5},
      {"edge 4 texels left", true, 20, rising, standard, 0.5, 1.5},
      {"edge 4 texels right", true, 28, rising, standard, 0.5, 1.5},
      {"edge 2 texels left, radius 1", true, 22, rising, radius1, 0.5, 1.5},
      {"edge 4 texels left, radius 1: there, but softer", true, 20, rising, radius1, 0.5, 3.0},
      {"edge 4 texels left, epsilon 4e-3", true, 20, rising, epsilon4e3, 0.5, 1.5},
      {"person on the dark side", true, 20, falling, standard, 0.5, 1.5},
      {"horizontal edge, person at the top", false, 14, topDown, standard, 0.5, 1.5},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = MakePicture(48, 27, [&](int x, int y) {
      const float g = (c.vertical ? x : y) < c.guideEdge ? 0.15f : 0.8f;
      return RGBA{g, g, g, 1.0f};
    });
    const RefineInputs in = MakeRefineInputs(
        picture, MakeProbability(8, 5, [&](int x, int row) { return c.profile[c.vertical ? x : row]; }));
    const RefineTextures inputs = Textures(in);
    refinement.SetSettings(c.settings);
    ASSERT_TRUE(RunRefinement(in, inputs));
    ExpectRefinement(in);
    const Plane refined = RefinedMask();
    const Plane bilinear = Upsampled(in.p, inputs.probability, 48, 27);
    ASSERT_EQ(bilinear.width, 48);
    const int lines = c.vertical ? 27 : 48, length = c.vertical ? 48 : 27;
    for (int line = 0; line < lines; ++line) {
      std::vector<double> q, b;
      for (int i = 0; i < length; ++i) {
        q.push_back(c.vertical ? refined.At(i, line) : refined.At(line, i));
        b.push_back(c.vertical ? bilinear.At(i, line) : bilinear.At(line, i));
      }
      int qCrossings = 0, bCrossings = 0;
      const double qAt = HalfCrossing(q, &qCrossings), bAt = HalfCrossing(b, &bCrossings);
      ASSERT_EQ(qCrossings, 1) << "line " << line;
      ASSERT_EQ(bCrossings, 1) << "line " << line;
      const double qWidth = std::fabs(Crossing(q, 0.9) - Crossing(q, 0.1));
      const double bWidth = std::fabs(Crossing(b, 0.9) - Crossing(b, 0.1));
      EXPECT_GE(std::fabs(bAt - c.guideEdge), 1.9) << "line " << line << ": the case must start off the edge";
      EXPECT_GE(bWidth, 5.0) << "line " << line << ": the case must start soft";
      EXPECT_LE(std::fabs(qAt - c.guideEdge), c.reach)
          << "line " << line << ": refined at " << qAt << ", bilinear at " << bAt;
      EXPECT_LE(qWidth, c.width) << "line " << line << ": from 0.1 to 0.9 in " << qWidth << ", bilinear " << bWidth;
    }
  }
}

// ---------------------------------------------------------------------------
// Targets and failures.

TEST_F(PersonRefine, TargetsAreMadeAtFirstNeedAndRemadeOnlyWhenTheSizeChanges) {
  const Picture picture = Stored(RandomPicture(96, 54, 2), GL_RGBA8);
  const GLuint frame = HostTexture(picture, 96, 54);
  const RefineInputs in = MakeRefineInputs(picture, RandomProbability(16, 9, 2));
  const RefineTextures inputs = Textures(in);
  ASSERT_TRUE(RunTensor(frame, picture, 96, 54, 16, 9));
  ASSERT_TRUE(RunRefinement(in, inputs));
  const GLuint tensor = networkInput.Texture(), reduced = networkInput.Reduced(), mask = refinement.Mask();
  const GLuint coefficients = refinement.Coefficients();

  // Steady frames: nothing made.
  gl_allocations::Start();
  for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
    ASSERT_TRUE(RunTensor(frame, picture, 96, 54, 16, 9));
    ASSERT_TRUE(RunRefinement(in, inputs));
  }
  EXPECT_EQ(gl_allocations::Stop(), 0);
  EXPECT_EQ(networkInput.Texture(), tensor);
  EXPECT_EQ(networkInput.Reduced(), reduced);
  EXPECT_EQ(refinement.Mask(), mask);
  EXPECT_EQ(refinement.Coefficients(), coefficients);

  // A new tensor size or visible size remakes the targets at that size.
  const Picture smaller = Stored(RandomPicture(64, 48, 2), GL_RGBA8);
  const RefineInputs other = MakeRefineInputs(smaller, RandomProbability(8, 8, 2));
  const RefineTextures otherTextures = Textures(other);
  const GLuint smallerFrame = HostTexture(smaller, 64, 48);
  gl_allocations::Start();
  ASSERT_TRUE(RunTensor(smallerFrame, smaller, 64, 48, 8, 8));
  ASSERT_TRUE(RunRefinement(other, otherTextures));
  EXPECT_GT(gl_allocations::Stop(), 0);
  EXPECT_EQ(networkInput.Width(), 8);
  EXPECT_EQ(networkInput.Height(), 8);
  EXPECT_EQ(networkInput.ReducedWidth(), 64);
  EXPECT_EQ(networkInput.ReducedHeight(), 48);
  EXPECT_EQ(refinement.Width(), 64);
  EXPECT_EQ(refinement.Height(), 48);
}

TEST_F(PersonRefine, TargetThatCannotBeMadeFailsWithoutDrawingAndIsNotRetriedAtThatSize) {
  const Picture picture = Stored(RandomPicture(48, 27, 2), GL_RGBA8);
  const GLuint frame = HostTexture(picture, 48, 27);
  const RefineInputs in = MakeRefineInputs(picture, RandomProbability(8, 5, 2));
  const RefineTextures inputs = Textures(in);
  const Picture narrower = Stored(RandomPicture(40, 27, 2), GL_RGBA8);
  const RefineInputs narrowerIn = MakeRefineInputs(narrower, RandomProbability(8, 5, 2));
  const RefineTextures narrowerTextures = Textures(narrowerIn);
  // The refinement's four targets (three on the grid, then the mask) and the
  // input's two (the reduced picture, then the tensor), each refused in turn.
  for (int refusedAt = 0; refusedAt < 4; ++refusedAt) {
    SCOPED_TRACE(refusedAt);
    refinement.Release();
    networkInput.Release();
    draw_counter::Reset();
    gl_allocations::RefuseTextureAllocations(refusedAt, 1);
    EXPECT_FALSE(RunRefinement(in, inputs));
    gl_allocations::RefuseTextureAllocations(refusedAt % 2, 1);
    EXPECT_FALSE(RunTensor(frame, picture, 48, 27, 8, 5));
    gl_allocations::RefuseTextureAllocations(-1, 0);
    EXPECT_EQ(draw_counter::Total(), 0);
    EXPECT_EQ(refinement.Width(), 0);
    EXPECT_EQ(refinement.Mask(), 0u);
    EXPECT_EQ(networkInput.Texture(), 0u);
    // The same sizes again: no new attempt.
    gl_allocations::Start();
    EXPECT_FALSE(RunRefinement(in, inputs));
    EXPECT_FALSE(RunTensor(frame, picture, 48, 27, 8, 5));
    EXPECT_EQ(gl_allocations::Stop(), 0);
    EXPECT_EQ(draw_counter::Total(), 0);
    // Another size is tried.
    if (refusedAt < 3) {
      EXPECT_TRUE(RunRefinement(MakeRefineInputs(picture, RandomProbability(8, 4, 2))));  // another grid
    } else {
      EXPECT_TRUE(RunRefinement(narrowerIn, narrowerTextures));  // another mask
    }
    EXPECT_TRUE(RunTensor(frame, picture, 48, 27, 8, 4,
                          refusedAt % 2 == 0 ? person::RefinedSize{24, 14} : person::RefinedSize{48, 27}));
    EXPECT_GT(refinement.Width(), 0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---------------------------------------------------------------------------
// A performer-like figure with a stand-in probability; person_look_bench
// writes the same looks to pictures and times these passes.

TEST_F(PersonRefine, MaskOutlineFollowsThePerformersOutlineRatherThanTheStandInsBlur) {
  // Against the figure's true coverage: the texels on the wrong side of 0.5
  // (where the mask's outline is off the figure's) are fewer than a third of
  // the bilinear mask's, and the mean difference is less than half.
  const int w = 1920, h = 1080;
  const Picture performer = person_look::SyntheticPerformer(w, h);
  person_look::Look look;
  std::string error;
  ASSERT_TRUE(person_look::RunStandIn(performer, person_look::OffsetFigureMask(w, h), networkInput, refinement,
                                      upsampled, quad, &look, &error))
      << error;
  ASSERT_EQ(look.refined.width, 480);
  ASSERT_EQ(look.bilinear.width, 480);
  const person_look::SyntheticScore score = person_look::ScoreAgainstTheFigure(look.bilinear, look.refined, w, h);
  std::printf(
      "synthetic performer at 480 x 270: texels on the wrong side of 0.5: bilinear %d, refined %d; "
      "mean |mask - truth|: bilinear %.4f, refined %.4f\n",
      score.bilinearWrong, score.refinedWrong, score.bilinearError, score.refinedError);
  EXPECT_LT(score.refinedWrong, score.bilinearWrong / 3);
  EXPECT_LT(score.refinedError, score.bilinearError / 2);
}

// The pass timer person_look_bench uses, noting each pass's target as well.
class TargetRecorder : public person_look::FinishingTimer {
 public:
  void BeforePass(const PassTarget& target) override {
    sizes.push_back({static_cast<int>(target.width), static_cast<int>(target.height)});
    FinishingTimer::BeforePass(target);
  }
  std::vector<std::pair<int, int>> sizes;
};

TEST_F(PersonRefine, FrameWithTheStandInIsTimedPassByPassInTheOrderOfItsNames) {
  // The input passes (the reduced picture at the refined size, then the
  // tensor), the refinement's four passes on the tensor's grid and its output
  // at the refined size, then the upsampling there: one time each, frame
  // after frame, once the targets are made as when they are already there.
  const int w = 640, h = 360;
  const GLuint frame = HostTexture(person_look::SyntheticPerformer(w, h), w, h);
  ASSERT_TRUE(upsampled.Initialise(480, 270, GL_RGBA16F));
  const std::vector<std::string> names = person_look::StandInPassNames();
  ASSERT_EQ(names.size(), size_t(3 + person::MaskRefinement::kPassCount));
  std::vector<std::pair<int, int>> want = {{480, 270}, {256, 144}};
  for (int p = 0; p + 1 < person::MaskRefinement::kPassCount; ++p) want.push_back({256, 144});
  want.push_back({480, 270});  // the refinement's output
  want.push_back({480, 270});  // the upsampling
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TargetRecorder timer;
    SetPassObserver(&timer);
    const bool ran = person_look::RunPassesWithStandIn(frame, w, h, networkInput, refinement, upsampled, quad);
    SetPassObserver(nullptr);
    ASSERT_TRUE(ran);
    ASSERT_EQ(timer.times.size(), names.size());
    EXPECT_EQ(timer.sizes, want);
    for (double ms : timer.times) EXPECT_GE(ms, 0.0);
  }
}

// ---------------------------------------------------------------------------
// The look pictures person_look_bench writes.

// An 8 x 4 grey-blue picture with its masks at 4 x 2: the bilinear one 0.25
// everywhere, the refined one 1 but at (1, 0), which it drops.
struct LookInputs {
  Picture input = MakePicture(8, 4, [](int, int) { return RGBA{0.4f, 0.6f, 0.8f, 1.0f}; });
  Plane bilinear{4, 2}, refined{4, 2};
  LookInputs() {
    std::fill(bilinear.v.begin(), bilinear.v.end(), 0.25);
    std::fill(refined.v.begin(), refined.v.end(), 1.0);
    refined.At(1, 0) = 0.0;
  }
};

// A file of this test's own in the temporary folder.
std::string LookPath(const char* name) {
  return ::testing::TempDir() + "person_look_" + std::to_string(::getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + name;
}

// The look of LookInputs with `crop`, as WriteLook writes it and a PNG
// reader reads it back (the file is removed).
void WriteAndReadBack(person_look::Crop crop, fxhost::Image* look) {
  const LookInputs in;
  const std::string path = LookPath(".png");
  std::string error;
  const bool written = person_look::WriteLook(path, in.input, in.bilinear, in.refined, crop, &error);
  ASSERT_TRUE(written) << error;
  const bool read = fxhost::ReadPng(path, *look, &error);
  std::remove(path.c_str());
  ASSERT_TRUE(read) << error;
}

fxhost::Rgba8 Opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }

TEST(PersonRefineLook, PanelsAreTheInputTheTwoMasksAndWhatEachKeepsSideBySide) {
  // Kept where the mask is 1: the input's average over the texel's footprint
  // (0.4, 0.6, 0.8); dropped where it is 0: a quarter of it, red lifted by
  // 0.25; at 0.25 three quarters of the way from kept to dropped.
  fxhost::Image look;
  ASSERT_NO_FATAL_FAILURE(WriteAndReadBack({}, &look));
  ASSERT_EQ(look.width, 20u);
  ASSERT_EQ(look.height, 2u);
  const fxhost::Rgba8 input = Opaque(102, 153, 204), dropped = Opaque(89, 38, 51);
  for (unsigned y = 0; y < 2; ++y)
    for (unsigned x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const bool drops = x == 1 && y == 0;
      EXPECT_EQ(look.At(x, y), input);
      EXPECT_EQ(look.At(4 + x, y), Opaque(64, 64, 64));
      EXPECT_EQ(look.At(8 + x, y), drops ? Opaque(0, 0, 0) : Opaque(255, 255, 255));
      EXPECT_EQ(look.At(12 + x, y), Opaque(92, 67, 89));
      EXPECT_EQ(look.At(16 + x, y), drops ? dropped : input);
    }
}

TEST(PersonRefineLook, CropIsEnlargedByItsZoom) {
  // Texels 1 and 2 of the bottom row, three times: the dropped texel covers
  // the first three columns of each crop's panel.
  fxhost::Image look;
  ASSERT_NO_FATAL_FAILURE(WriteAndReadBack({1, 0, 2, 1, 3}, &look));
  ASSERT_EQ(look.width, 30u);
  ASSERT_EQ(look.height, 3u);
  for (unsigned y = 0; y < 3; ++y)
    for (unsigned x = 0; x < 6; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      EXPECT_EQ(look.At(6 + x, y), Opaque(64, 64, 64));
      EXPECT_EQ(look.At(12 + x, y), x < 3 ? Opaque(0, 0, 0) : Opaque(255, 255, 255));
    }
}

TEST(PersonRefineLook, CropReachingPastTheMaskIsCutAtItsEdge) {
  // From texel (3, 1), the mask's last, four texels each way: that one texel.
  fxhost::Image look;
  ASSERT_NO_FATAL_FAILURE(WriteAndReadBack({3, 1, 4, 4, 2}, &look));
  EXPECT_EQ(look.width, 10u);
  EXPECT_EQ(look.height, 2u);
}

TEST(PersonRefineLook, PictureThatCannotBeWrittenIsAnErrorWithTheReason) {
  const LookInputs in;
  const std::string path = LookPath("_no_such_folder/a.png");
  std::string error;
  EXPECT_FALSE(person_look::WriteLook(path, in.input, in.bilinear, in.refined, {}, &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

// ---------------------------------------------------------------------------
// The clips' photographs and the whole person stage.

// Reads the photograph `name` from tests/person/pictures.
bool ReadPhoto(const char* name, fxhost::Image& photo) {
  std::string error;
  const bool read =
      person_look::ReadPhoto(std::string(BLOOMVALE_SOURCE_DIR) + "/tests/person/pictures", name, photo, &error);
  EXPECT_TRUE(read) << error;
  return read;
}

// The person stage run on `frame` until its network is ready, then once
// more; the mask it returns.
GLuint RunUntilReady(person::PersonStage& stage, GLuint frame, int width, int height,
                     const ffglex::FFGLScreenQuad& quad) {
  const GLuint mask = person_look::RunUntilReady(stage, frame, width, height, quad);
  EXPECT_TRUE(stage.Ready());
  return mask;
}

// ---------------------------------------------------------------------------
// The whole person stage over time: a still picture, and the moving clips.

// The mean |change| between two masks over the texels farther than `margin`
// texels (in either direction, so farther in distance too) from both masks'
// 0.5 lines, and how many texels those are.
struct MaskChange {
  double mean = 0;
  long texels = 0;
};

MaskChange ChangeAwayFromTheOutline(const Plane& before, const Plane& after, int margin) {
  const int w = after.width, h = after.height;
  // Texels on a 0.5 line: on another side of 0.5 than a neighbour.
  std::vector<int> line(static_cast<size_t>(w) * h, 0);
  for (const Plane* mask : {&before, &after})
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = mask->At(x, y) >= 0.5;
        const bool differs = (x + 1 < w && (mask->At(x + 1, y) >= 0.5) != inside) ||
                             (y + 1 < h && (mask->At(x, y + 1) >= 0.5) != inside) ||
                             (x > 0 && (mask->At(x - 1, y) >= 0.5) != inside) ||
                             (y > 0 && (mask->At(x, y - 1) >= 0.5) != inside);
        if (differs) line[static_cast<size_t>(y) * w + x] = 1;
      }
  // Widened by `margin` along rows, then along columns.
  auto widen = [&](const std::vector<int>& in, bool rows) {
    std::vector<int> out(in.size(), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int any = 0;
        for (int d = -margin; d <= margin && !any; ++d) {
          const int i = rows ? x + d : x, j = rows ? y : y + d;
          if (i >= 0 && i < w && j >= 0 && j < h) any = in[static_cast<size_t>(j) * w + i];
        }
        out[static_cast<size_t>(y) * w + x] = any;
      }
    return out;
  };
  const std::vector<int> near = widen(widen(line, true), false);
  MaskChange change;
  for (size_t i = 0; i < near.size(); ++i)
    if (!near[i]) {
      change.mean += std::fabs(after.v[i] - before.v[i]);
      ++change.texels;
    }
  if (change.texels > 0) change.mean /= double(change.texels);
  return change;
}

TEST(PersonMaskChange, CountsOnlyTexelsAwayFromBothOutlines) {
  // A 40 x 30 mask with its outline between x = 19 and 20, and then between
  // 21 and 22: with a margin of 3 the texels from x = 16 to 25 are near; the
  // rest change by 0.1 (left) and 0.3 (right).
  Plane before(40, 30), after(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      before.At(x, y) = x < 20 ? 0.0 : 1.0;
      after.At(x, y) = x < 22 ? 0.1 : 0.7;
    }
  const MaskChange change = ChangeAwayFromTheOutline(before, after, 3);
  EXPECT_EQ(change.texels, 30L * (16 + 14));
  EXPECT_NEAR(change.mean, (16 * 0.1 + 14 * 0.3) / 30.0, 1e-12);
}

class PersonStageInTime : public GLTest {
 protected:
  static void TearDownTestSuite() {
    stage.Release();
    GLTest::TearDownTestSuite();
  }
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(quad.Initialise());
  }
  void TearDown() override {
    frameTexture.Release();
    quad.Release();
    GLTest::TearDown();
  }

  // The refined mask the stage returned, as a plane.
  Plane Mask(GLuint mask) const { return ReadPlane(mask, stage.Refinement().Width(), stage.Refinement().Height()); }

  static person::PersonStage stage;  // built once for the suite: the network's programs take a while
  ffglex::FFGLScreenQuad quad;
  FrameTexture frameTexture;
};

person::PersonStage PersonStageInTime::stage;

TEST_F(PersonStageInTime, StillPictureGivesTheSameMaskEveryFrame) {
  fxhost::Image photo;
  ASSERT_TRUE(ReadPhoto(kAstronautClip.photo, photo));
  const int w = 1280, h = 720;
  const GLuint frame = frameTexture.Upload(ClipFrame(photo, kAstronautClip, 0, w, h));
  const Plane first = Mask(RunUntilReady(stage, frame, w, h, quad));
  ASSERT_EQ(first.width, 480);
  for (int i = 0; i < 3; ++i) {
    const Plane again = Mask(stage.Run(frame, 1.0f, 1.0f, w, h, quad));
    ASSERT_EQ(again.v.size(), first.v.size());
    EXPECT_EQ(std::memcmp(again.v.data(), first.v.data(), first.v.size() * sizeof(double)), 0) << "frame " << i;
  }
}

TEST_F(PersonStageInTime, PanningAndZoomingClipsKeepTheMaskSteadyAwayFromTheOutline) {
  // 48 frames of 1280 x 720, panning about 2 pixels a frame and zooming in
  // by 0.2 % a frame: away from the outline (more than 8 refined texels
  // from either frame's 0.5 line) the mask changes by less than 1/255 a
  // frame on average, over the clip and in every frame. (The network's
  // probability drawn bilinearly is measured the same way, for comparison.)
  const int w = 1280, h = 720, frames = 48, margin = 8;
  person::MaskRefinement plain;
  ffglex::FFGLFBO upsampled;
  for (const ClipPath* clip : {&kAstronautClip, &kHopperClip}) {
    SCOPED_TRACE(clip->photo);
    fxhost::Image photo;
    ASSERT_TRUE(ReadPhoto(clip->photo, photo));
    Plane previous = Mask(RunUntilReady(stage, frameTexture.Upload(ClipFrame(photo, *clip, 0, w, h)), w, h, quad));
    const person::Shape tensor = stage.Network().InputShape();
    upsampled.Release();
    ASSERT_TRUE(upsampled.Initialise(GLuint(previous.width), GLuint(previous.height), GL_RGBA16F));
    auto bilinear = [&] {
      EXPECT_TRUE(plain.DrawUpsampled(stage.Network().Output(), tensor.width, tensor.height, upsampled, quad));
      Plane plane(previous.width, previous.height);
      const std::vector<RGBA> texels = field_test::ReadTarget(upsampled);
      for (size_t i = 0; i < texels.size(); ++i) plane.v[i] = texels[i][0];
      return plane;
    };
    Plane previousBilinear = bilinear();
    double sum = 0, worst = 0, bilinearSum = 0;
    for (int f = 1; f < frames; ++f) {
      const Plane mask = Mask(stage.Run(frameTexture.Upload(ClipFrame(photo, *clip, f, w, h)), 1.0f, 1.0f, w, h, quad));
      const MaskChange change = ChangeAwayFromTheOutline(previous, mask, margin);
      ASSERT_GT(change.texels, 0);
      sum += change.mean;
      worst = std::max(worst, change.mean);
      previous = mask;
      const Plane plainMask = bilinear();
      bilinearSum += ChangeAwayFromTheOutline(previousBilinear, plainMask, margin).mean;
      previousBilinear = plainMask;
    }
    const double mean = sum / (frames - 1);
    std::printf(
        "%s: mean change a frame away from the outline %.3f / 255 (the worst frame %.3f / 255); "
        "the bilinear probability's %.3f / 255\n",
        clip->photo, 255 * mean, 255 * worst, 255 * bilinearSum / (frames - 1));
    EXPECT_LT(mean, 1.0 / 255);
    EXPECT_LT(worst, 1.0 / 255);
  }
  plain.Release();
  upsampled.Release();
}

}  // namespace
