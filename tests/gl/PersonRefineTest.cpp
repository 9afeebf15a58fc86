// The GL passes around the person network on llvmpipe: the network's input
// tensor made from the frame input, the plain bilinear upsampling of its
// probability and the guided-filter refinement of the mask, each against a
// CPU reference in double of what it must compute.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DrawCounter.h"
#include "FieldTestSupport.h"
#include "GLAllocationCounter.h"
#include "GLTestSupport.h"
#include "common/Image.h"
#include "gpu/Pass.h"
#include "person/MaskRefinement.h"
#include "person/NetworkInput.h"

namespace {

using field_test::ToHalf;
using field_test::ToUnorm8;
using Colour = std::array<double, 4>;

const RGBA kPadding = {1.0f, 0.0f, 1.0f, 1.0f};  // magenta: must never show up

// A picture as a host hands it over: premultiplied, bottom row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<RGBA> texels;
  const RGBA& At(int x, int y) const { return texels[static_cast<size_t>(y) * width + x]; }
  RGBA& At(int x, int y) { return texels[static_cast<size_t>(y) * width + x]; }
};

// A picture whose every texel is what `colour(x, y)` gives (y from the bottom).
Picture MakePicture(int width, int height, const std::function<RGBA(int, int)>& colour) {
  Picture picture{width, height, std::vector<RGBA>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.At(x, y) = colour(x, y);
  return picture;
}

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

// The average of the picture (each texel a constant square) over
// [x0, x1] x [y0, y1], in texels with y from the bottom.
Colour BoxAverage(const Picture& picture, double x0, double x1, double y0, double y1) {
  Colour sum = {0, 0, 0, 0};
  for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y)
    for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
      const double w =
          (std::min(x1, x + 1.0) - std::max(x0, double(x))) * (std::min(y1, y + 1.0) - std::max(y0, double(y)));
      for (int c = 0; c < 4; ++c) sum[c] += w * picture.At(x, y)[c];
    }
  const double area = (x1 - x0) * (y1 - y0);
  for (double& c : sum) c /= area;
  return sum;
}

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

// The probability upsampled bilinearly (half-texel centres, border extended)
// at picture point (u, v), v = 0 the picture's bottom.
double BilinearReference(const Probability& p, double u, double v) {
  const double tx = u * p.width - 0.5, ty = (1.0 - v) * p.height - 0.5;
  const int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
  const double fx = tx - x0, fy = ty - y0;
  auto at = [&](int x, int y) { return p.At(std::clamp(x, 0, p.width - 1), std::clamp(y, 0, p.height - 1)); };
  return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
         fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
}

// A plane of doubles, bottom row first.
struct Plane {
  int width = 0, height = 0;
  std::vector<double> v;
  Plane(int w, int h) : width(w), height(h), v(static_cast<size_t>(w) * h, 0.0) {}
  double& At(int x, int y) { return v[static_cast<size_t>(y) * width + x]; }
  double At(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
};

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

// The guide pass's reference: I the luma over each refined texel's footprint,
// p the bilinear probability at its centre.
struct GuideReference {
  Plane guide, input;
};
GuideReference GuideFor(const Picture& visible, const Probability& p, person::RefinedSize size) {
  GuideReference r{Plane(size.width, size.height), Plane(size.width, size.height)};
  const double sx = double(visible.width) / size.width, sy = double(visible.height) / size.height;
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      r.guide.At(x, y) = Luma(BoxAverage(visible, x * sx, (x + 1) * sx, y * sy, (y + 1) * sy));
      r.input.At(x, y) = BilinearReference(p, (x + 0.5) / size.width, (y + 0.5) / size.height);
    }
  return r;
}

// He, Sun and Tang's guided filter with windows cut at the border.
Plane GuidedFilter(const Plane& I, const Plane& p, int radius, double epsilon) {
  const Plane meanI = BoxMean(I, radius), meanP = BoxMean(p, radius);
  const Plane corrI = BoxMean(Map(I, I, [](double a, double b) { return a * b; }), radius);
  const Plane corrIP = BoxMean(Map(I, p, [](double a, double b) { return a * b; }), radius);
  Plane a(I.width, I.height), b(I.width, I.height);
  for (size_t i = 0; i < a.v.size(); ++i) {
    const double variance = std::max(corrI.v[i] - meanI.v[i] * meanI.v[i], 0.0);
    const double covariance = corrIP.v[i] - meanI.v[i] * meanP.v[i];
    a.v[i] = covariance / (variance + epsilon);
    b.v[i] = meanP.v[i] - a.v[i] * meanI.v[i];
  }
  const Plane meanA = BoxMean(a, radius), meanB = BoxMean(b, radius);
  Plane q(I.width, I.height);
  for (size_t i = 0; i < q.v.size(); ++i) q.v[i] = std::clamp(meanA.v[i] * I.v[i] + meanB.v[i], 0.0, 1.0);
  return q;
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

  // The level-0 texels of a texture as RGBA floats, bottom row first.
  static std::vector<RGBA> ReadTexture(GLuint texture, int width, int height) {
    std::vector<RGBA> texels(static_cast<size_t>(width) * height);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
  }

  bool RunTensor(GLuint frame, const Picture& visible, int allocW, int allocH, int tensorW, int tensorH) {
    return networkInput.Run(frame, float(visible.width) / allocW, float(visible.height) / allocH, tensorW, tensorH,
                            quad);
  }
  bool RunRefinement(const Probability& p, GLuint probability, GLuint frame, const Picture& visible, int allocW,
                     int allocH) {
    return refinement.Run(probability, p.width, p.height, frame, float(visible.width) / allocW,
                          float(visible.height) / allocH, visible.width, visible.height, quad);
  }
  // The refined mask (r) as a plane.
  Plane RefinedMask() {
    Plane mask(refinement.Width(), refinement.Height());
    const std::vector<RGBA> texels = ReadTexture(refinement.Mask(), mask.width, mask.height);
    for (size_t i = 0; i < texels.size(); ++i) mask.v[i] = texels[i][0];
    return mask;
  }
  // The probability drawn bilinearly at width x height (r) as a plane.
  Plane Upsampled(const Probability& p, GLuint probability, int width, int height) {
    upsampled.Release();
    Plane plane(width, height);
    if (!upsampled.Initialise(GLuint(width), GLuint(height), GL_RGBA16F) ||
        !refinement.DrawUpsampled(probability, p.width, p.height, upsampled, quad))
      return Plane(0, 0);
    const std::vector<RGBA> texels = field_test::ReadTarget(upsampled);
    for (size_t i = 0; i < texels.size(); ++i) plane.v[i] = texels[i][0];
    return plane;
  }

  ffglex::FFGLScreenQuad quad;
  person::NetworkInput networkInput;
  person::MaskRefinement refinement;
  ffglex::FFGLFBO upsampled;
};

// ---------------------------------------------------------------------------
// The network's input tensor.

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
  // Every case is padded; each footprint touches at most 8 texels per axis,
  // where the 4 x 4 taps are exact.
  const TensorCase cases[] = {
      {"8x, each tap 2 x 2 texels", 32, 18, 256, 144, 272, 150, GL_RGBA16F},
      {"5.3x, footprints cut through texels", 32, 18, 170, 96, 192, 100, GL_RGBA16F},
      {"square tensor, 6.25x by 3.75x", 64, 64, 400, 240, 416, 256, GL_RGBA16F},
      {"1920 x 1080 into 256 x 144 (7.5x), 8-bit", 256, 144, 1920, 1080, 1920, 1088, GL_RGBA8},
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
        // 1e-6 of its neighbours: float texture coordinates put the tap a
        // hair off the texel's centre).
        for (int ch = 0; ch < 3; ++ch)
          if (std::fabs(texel[ch] - ToHalf(want[ch])) > HalfStep(want[ch]) + 1e-6 && ++bad <= 5)
            ADD_FAILURE() << x << ", row " << row << " channel " << ch << ": " << texel[ch] << " vs " << want[ch];
        if (texel[3] != 0.0f && ++bad <= 5) ADD_FAILURE() << x << ", row " << row << " alpha " << texel[3];
      }
    EXPECT_EQ(bad, 0);
  }
}

TEST_F(PersonRefine, TensorOfAPictureOverEightTimesLargerAveragesFlatAndRampPicturesExactly) {
  // 15x (a 3840-wide input into 256): runs of 3 or 4 texels are each sampled
  // at their centre of mass, which is exact for a linear ramp. On the 8-bit
  // grid: r = x / 255, g = y / 255.
  const int tensorW = 16, tensorH = 9, w = 240, h = 135;
  const Picture ramp = MakePicture(w, h, [](int x, int y) { return RGBA{x / 255.0f, y / 255.0f, 0.4f, 1.0f}; });
  const Picture picture = Stored(ramp, GL_RGBA16F);
  ASSERT_TRUE(RunTensor(HostTexture(picture, 256, 136, GL_RGBA16F), picture, 256, 136, tensorW, tensorH));
  const std::vector<RGBA> got = ReadTexture(networkInput.Texture(), tensorW, tensorH);
  const std::vector<Colour> want = TensorReference(picture, tensorW, tensorH);
  for (size_t i = 0; i < got.size(); ++i)
    for (int ch = 0; ch < 4; ++ch) ASSERT_TRUE(NearHalf(got[i][ch], want[i][ch])) << "texel " << i << " channel " << ch;
  // The top row holds the picture's top: g near (135 - 7.5) / 255.
  EXPECT_NEAR(got[0][1], 127.0 / 255.0, 1e-3);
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
  int visibleW, visibleH;
  person::RefinedSize want;
};

TEST(PersonRefinedSize, AtMost960WideWithTheVisibleAspect) {
  const RefinedSizeCase cases[] = {
      {1920, 1080, {960, 540}}, {3840, 2160, {960, 540}},  {960, 540, {960, 540}}, {640, 360, {640, 360}},
      {1000, 601, {960, 577}},  {1080, 1920, {960, 1707}}, {48, 27, {48, 27}},     {4000, 3, {960, 1}},
      {1, 1, {1, 1}},           {0, 100, {0, 0}},
  };
  for (const RefinedSizeCase& c : cases)
    EXPECT_EQ(person::RefinedMaskSize(c.visibleW, c.visibleH), c.want) << c.visibleW << " x " << c.visibleH;
}

TEST_F(PersonRefine, GuideIsTheFootprintsLumaAndTheBilinearProbability) {
  const TensorCase cases[] = {
      {"refined at the input's size", 8, 5, 48, 27, 56, 32, GL_RGBA8},
      {"1000 x 600 refined at 960 x 576", 16, 9, 1000, 600, 1024, 608, GL_RGBA16F},
      {"1920 x 1080 refined at 960 x 540", 256, 144, 1920, 1080, 1920, 1088, GL_RGBA16F},
      {"1920 x 1080 refined at 960 x 540, 8-bit", 256, 144, 1920, 1080, 1920, 1088, GL_RGBA8},
  };
  for (const TensorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = Stored(RandomPicture(c.visibleW, c.visibleH, 23), c.format);
    const Probability p = RandomProbability(c.tensorW, c.tensorH, 4);
    ASSERT_TRUE(RunRefinement(p, ProbabilityTexture(p), HostTexture(picture, c.allocW, c.allocH, c.format), picture,
                              c.allocW, c.allocH));
    const person::RefinedSize size = person::RefinedMaskSize(c.visibleW, c.visibleH);
    ASSERT_EQ(refinement.Width(), size.width);
    ASSERT_EQ(refinement.Height(), size.height);
    const std::vector<RGBA> got = ReadTexture(refinement.Guide(), size.width, size.height);
    const GuideReference want = GuideFor(picture, p, size);
    int bad = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        const RGBA& texel = got[static_cast<size_t>(y) * size.width + x];
        // Float targets: float arithmetic and filtering, plus the 8-bit filtering.
        if (std::fabs(texel[0] - want.guide.At(x, y)) > 1e-4 + InputFilterTolerance(c.format) && ++bad <= 5)
          ADD_FAILURE() << x << ", " << y << " I: " << texel[0] << " vs " << want.guide.At(x, y);
        if (std::fabs(texel[1] - want.input.At(x, y)) > 5e-5 && ++bad <= 5)
          ADD_FAILURE() << x << ", " << y << " p: " << texel[1] << " vs " << want.input.At(x, y);
      }
    EXPECT_EQ(bad, 0);
  }
}

struct FilterCase {
  const char* name;
  person::GuidedFilterSettings settings;
  int visibleW, visibleH, allocW, allocH;
  int tensorW, tensorH;
};

// Compares the refined mask with the reference guided filter of the guide
// pass's reference inputs.
void ExpectRefinedMask(const Plane& got, const GuideReference& inputs, const person::GuidedFilterSettings& settings) {
  const Plane want = GuidedFilter(inputs.guide, inputs.input, settings.radius, settings.epsilon);
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  int bad = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if (!NearHalf(got.At(x, y), want.At(x, y)) && ++bad <= 5)
        ADD_FAILURE() << x << ", " << y << ": " << NearHalf(got.At(x, y), want.At(x, y)).message();
  EXPECT_EQ(bad, 0);
}

TEST_F(PersonRefine, RefinedMaskIsTheGuidedFilterOfGuideAndProbability) {
  const FilterCase cases[] = {
      {"defaults, 48 x 27 from 8 x 5", {}, 48, 27, 48, 27, 8, 5},
      {"radius 2, epsilon 1e-2, padded", {2, 1e-2f}, 48, 27, 64, 32, 8, 5},
      {"radius 8, epsilon 1e-3, 96 x 54 from 16 x 9", {8, 1e-3f}, 96, 54, 100, 60, 16, 9},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Smooth shapes with texture, so both flat and busy windows occur.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.08f, 0.08f);
    const Picture picture =
        Stored(MakePicture(c.visibleW, c.visibleH,
                           [&](int x, int y) {
                             const float u = float(x) / c.visibleW, v = float(y) / c.visibleH;
                             const bool inside = (u - 0.45f) * (u - 0.45f) + (v - 0.4f) * (v - 0.4f) < 0.09f;
                             const float g =
                                 std::clamp((inside ? 0.75f : 0.25f) + (u > 0.8f ? noise(random) : 0.0f), 0.0f, 1.0f);
                             return RGBA{g, g * 0.9f, g * 0.8f, 1.0f};
                           }),
               GL_RGBA8);
    const Probability p = RandomProbability(c.tensorW, c.tensorH, 8);
    refinement.SetSettings(c.settings);
    ASSERT_TRUE(
        RunRefinement(p, ProbabilityTexture(p), HostTexture(picture, c.allocW, c.allocH), picture, c.allocW, c.allocH));
    ExpectRefinedMask(RefinedMask(), GuideFor(picture, p, person::RefinedMaskSize(c.visibleW, c.visibleH)), c.settings);
  }
}

TEST_F(PersonRefine, FlatProbabilityStaysFlatOverAnyGuide) {
  const Picture picture = Stored(RandomPicture(48, 27, 31), GL_RGBA8);
  const GLuint frame = HostTexture(picture, 48, 27);
  for (float level : {0.0f, 0.7f, 1.0f}) {
    SCOPED_TRACE(level);
    const Probability p = MakeProbability(8, 5, [&](int, int) { return level; });
    ASSERT_TRUE(RunRefinement(p, ProbabilityTexture(p), frame, picture, 48, 27));
    const Plane got = RefinedMask();
    for (size_t i = 0; i < got.v.size(); ++i) ASSERT_TRUE(NearHalf(got.v[i], level)) << "texel " << i;
  }
}

TEST_F(PersonRefine, ConstantGuideGivesTheBoxSmoothedUpsampledProbability) {
  // var(I) = cov(I, p) = 0: a = 0, b = mean(p), q = box(box(p)).
  for (float grey : {0.0f, 0.5f}) {
    SCOPED_TRACE(grey);
    const Picture picture = MakePicture(48, 27, [&](int, int) { return RGBA{grey, grey, grey, 1.0f}; });
    const Probability p = RandomProbability(8, 5, 12);
    refinement.SetSettings({5, 4e-3f});
    ASSERT_TRUE(RunRefinement(p, ProbabilityTexture(p), HostTexture(picture, 64, 32), picture, 64, 32));
    const Plane upsampledP = GuideFor(picture, p, {48, 27}).input;
    const Plane want = BoxMean(BoxMean(upsampledP, 5), 5);
    const Plane got = RefinedMask();
    for (int y = 0; y < 27; ++y)
      for (int x = 0; x < 48; ++x) ASSERT_TRUE(NearHalf(got.At(x, y), want.At(x, y))) << x << ", " << y;
  }
}

struct EdgeCase {
  const char* name;
  bool vertical;         // a vertical guide edge (a column boundary), else horizontal
  int guideEdge;         // texels below it (left of it) dark, from it on bright
  const float* profile;  // the probability along the edge's normal, tensor texels (left to right, or top down)
  person::GuidedFilterSettings settings;
  double reach;  // the refined crossing's largest distance from the guide edge
};

TEST_F(PersonRefine, GuideStepPullsTheMaskEdgeOntoIt) {
  // 48 x 27 refined from an 8 x 5 probability (6 texels per tensor texel,
  // 5.4 vertically). The bilinear mask crosses 0.5 two texels or more away
  // from the guide's edge. Within about radius / 2 of it the refined mask
  // crosses at the edge: each side of the edge takes the mean probability of
  // its own side of the windows, and those means lie on either side of 0.5.
  // From farther away it moves some of the way.
  const float rising[8] = {0, 0, 0, 0.2f, 0.8f, 1, 1, 1};      // bilinear crossing at 24
  const float falling[8] = {1, 1, 0.9f, 0.6f, 0.1f, 0, 0, 0};  // at 22.2
  const float topDown[5] = {1, 0.8f, 0.2f, 0, 0};              // at 16.2 from the bottom
  const EdgeCase cases[] = {
      {"edge 2 texels left of the bilinear crossing", true, 22, rising, {8, 1e-3f}, 0.5},
      {"edge 2 texels right of it", true, 26, rising, {8, 1e-3f}, 0.5},
      {"edge 4 texels left", true, 20, rising, {8, 1e-3f}, 0.75},
      {"edge 4 texels right", true, 28, rising, {8, 1e-3f}, 0.75},
      {"edge 2 texels left, radius 6, epsilon 4e-3", true, 22, rising, {6, 4e-3f}, 0.5},
      {"edge 4 texels left, radius 6: halfway", true, 20, rising, {6, 4e-3f}, 2.5},
      {"person on the dark side", true, 20, falling, {8, 1e-3f}, 0.5},
      {"horizontal edge, person at the top", false, 14, topDown, {8, 1e-3f}, 0.5},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = MakePicture(48, 27, [&](int x, int y) {
      const float g = (c.vertical ? x : y) < c.guideEdge ? 0.15f : 0.8f;
      return RGBA{g, g, g, 1.0f};
    });
    const Probability p = MakeProbability(8, 5, [&](int x, int row) { return c.profile[c.vertical ? x : row]; });
    const GLuint probability = ProbabilityTexture(p);
    refinement.SetSettings(c.settings);
    ASSERT_TRUE(RunRefinement(p, probability, HostTexture(picture, 48, 27), picture, 48, 27));
    const Plane refined = RefinedMask();
    const Plane bilinear = Upsampled(p, probability, 48, 27);
    ASSERT_EQ(bilinear.width, 48);
    ExpectRefinedMask(refined, GuideFor(picture, p, {48, 27}), c.settings);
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
      EXPECT_GE(std::fabs(bAt - c.guideEdge), 1.9) << "line " << line << ": the case must start off the edge";
      EXPECT_LE(std::fabs(qAt - c.guideEdge), c.reach)
          << "line " << line << ": refined at " << qAt << ", bilinear at " << bAt;
    }
  }
}

// ---------------------------------------------------------------------------
// Targets and failures.

TEST_F(PersonRefine, TargetsAreMadeAtFirstNeedAndRemadeOnlyWhenTheSizeChanges) {
  const Picture picture = Stored(RandomPicture(96, 54, 2), GL_RGBA8);
  const GLuint frame = HostTexture(picture, 96, 54);
  const Probability p = RandomProbability(16, 9, 2);
  const GLuint probability = ProbabilityTexture(p);
  ASSERT_TRUE(RunTensor(frame, picture, 96, 54, 16, 9));
  ASSERT_TRUE(RunRefinement(p, probability, frame, picture, 96, 54));
  const GLuint tensor = networkInput.Texture(), mask = refinement.Mask();

  // Steady frames: nothing made.
  gl_allocations::Start();
  for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
    ASSERT_TRUE(RunTensor(frame, picture, 96, 54, 16, 9));
    ASSERT_TRUE(RunRefinement(p, probability, frame, picture, 96, 54));
  }
  EXPECT_EQ(gl_allocations::Stop(), 0);
  EXPECT_EQ(networkInput.Texture(), tensor);
  EXPECT_EQ(refinement.Mask(), mask);

  // A new tensor size or visible size remakes the targets at that size.
  const Picture smaller = Stored(RandomPicture(64, 48, 2), GL_RGBA8);
  gl_allocations::Start();
  ASSERT_TRUE(RunTensor(frame, picture, 96, 54, 8, 8));
  ASSERT_TRUE(RunRefinement(p, probability, HostTexture(smaller, 64, 48), smaller, 64, 48));
  EXPECT_GT(gl_allocations::Stop(), 0);
  EXPECT_EQ(networkInput.Width(), 8);
  EXPECT_EQ(networkInput.Height(), 8);
  EXPECT_EQ(refinement.Width(), 64);
  EXPECT_EQ(refinement.Height(), 48);
}

TEST_F(PersonRefine, TargetThatCannotBeMadeFailsWithoutDrawingAndIsNotRetriedAtThatSize) {
  const Picture picture = Stored(RandomPicture(48, 27, 2), GL_RGBA8);
  const GLuint frame = HostTexture(picture, 48, 27);
  const Probability p = RandomProbability(8, 5, 2);
  const GLuint probability = ProbabilityTexture(p);
  for (int refusedAt = 0; refusedAt < 4; ++refusedAt) {
    SCOPED_TRACE(refusedAt);
    refinement.Release();
    networkInput.Release();
    draw_counter::Reset();
    gl_allocations::RefuseTextureAllocations(refusedAt, 1);
    EXPECT_FALSE(RunRefinement(p, probability, frame, picture, 48, 27));
    gl_allocations::RefuseTextureAllocations(0, 1);
    EXPECT_FALSE(RunTensor(frame, picture, 48, 27, 8, 5));
    gl_allocations::RefuseTextureAllocations(-1, 0);
    EXPECT_EQ(draw_counter::Total(), 0);
    EXPECT_EQ(refinement.Width(), 0);
    EXPECT_EQ(refinement.Mask(), 0u);
    EXPECT_EQ(networkInput.Texture(), 0u);
    // The same sizes again: no new attempt.
    gl_allocations::Start();
    EXPECT_FALSE(RunRefinement(p, probability, frame, picture, 48, 27));
    EXPECT_FALSE(RunTensor(frame, picture, 48, 27, 8, 5));
    EXPECT_EQ(gl_allocations::Stop(), 0);
    EXPECT_EQ(draw_counter::Total(), 0);
    // Another size is tried.
    EXPECT_TRUE(RunRefinement(p, probability, frame, Picture{40, 27, {}}, 48, 27));
    EXPECT_TRUE(RunTensor(frame, picture, 48, 27, 8, 4));
    EXPECT_EQ(refinement.Width(), 40);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---------------------------------------------------------------------------
// Pictures to look at, and the passes' times: only when PERSON_LOOK_DIR names
// a folder.

// A pass observer that times every pass between glFinish calls.
class FinishingTimer : public PassObserver {
 public:
  void BeforePass(const PassTarget&) override {
    glFinish();
    start = std::chrono::steady_clock::now();
  }
  void AfterPass() override {
    glFinish();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::vector<double> times;

 private:
  std::chrono::steady_clock::time_point start;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

double SmoothStep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// How much of a performer-like figure covers point (x, y) of a w x h
// picture: a head and an elliptic body, edges `soft` texels wide.
double FigureCoverage(double x, double y, int w, int h, double soft) {
  const double headX = 0.47 * w, headY = 0.70 * h, headR = 0.12 * h;
  const double head = SmoothStep(soft, -soft, std::hypot(x - headX, y - headY) - headR);
  const double bodyX = 0.48 * w, bodyY = 0.0, rx = 0.16 * w, ry = 0.58 * h;
  const double e = std::hypot((x - bodyX) / rx, (y - bodyY) / ry);
  const double body = SmoothStep(soft, -soft, (e - 1.0) * std::min(rx, ry));
  return std::max(head, body);
}

// A performer over a busy background: a lit wall with soft diagonal stripes,
// a dark jacket with folds, a lighter face.
Picture SyntheticPerformer(int w, int h) {
  return MakePicture(w, h, [&](int x, int y) {
    const double u = double(x) / w, v = double(y) / h;
    const double wall = 0.42 + 0.1 * std::sin(18.0 * (u + 0.6 * v)) + 0.08 * (v - 0.5);
    const double figure = FigureCoverage(x + 0.5, y + 0.5, w, h, 1.0);
    const bool face = std::hypot(x - 0.47 * w, y - 0.70 * h) < 0.12 * h + 1.5;
    const double jacket = 0.18 + 0.05 * std::sin(40.0 * u) * std::sin(23.0 * v);
    RGBA c;
    for (int ch = 0; ch < 3; ++ch) {
      const double person = face ? std::array<double, 3>{0.85, 0.66, 0.55}[ch] : jacket * (ch == 2 ? 1.6 : 1.0);
      const double back = wall * std::array<double, 3>{1.0, 0.95, 0.8}[ch];
      c[ch] = static_cast<float>(std::clamp(figure * person + (1 - figure) * back, 0.0, 1.0));
    }
    c[3] = 1.0f;
    return c;
  });
}

// A mask picture (white where covered) for the network input pass to shrink
// into a stand-in probability.
Picture MaskPicture(int w, int h, const std::function<double(double, double)>& coverage) {
  return MakePicture(w, h, [&](int x, int y) {
    const auto c = static_cast<float>(coverage(x + 0.5, y + 0.5));
    return RGBA{c, c, c, 1.0f};
  });
}

fxhost::Rgba8 Grey(double value) {
  const auto g = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
  return {g, g, g, 255};
}

struct Crop {
  int x = 0, y = 0, width = 0, height = 0;  // refined texels, y from the bottom
  int zoom = 1;
};

// Panels side by side at the refined size (or of a crop of it, enlarged),
// bottom row first: the input, the bilinear probability, the refined mask,
// and the input kept by each mask (dimmed and tinted red where the mask drops it).
bool WriteLook(const std::string& path, const Picture& input, const Plane& bilinear, const Plane& refined, Crop crop,
               std::string* error) {
  if (crop.width == 0) crop = {0, 0, refined.width, refined.height, 1};
  const int w = crop.width * crop.zoom, h = crop.height * crop.zoom;
  fxhost::Image image(static_cast<unsigned>(5 * w), static_cast<unsigned>(h));
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      const int x = crop.x + px / crop.zoom, y = crop.y + py / crop.zoom;
      const double sx = double(input.width) / refined.width, sy = double(input.height) / refined.height;
      const Colour c = BoxAverage(input, x * sx, (x + 1) * sx, y * sy, (y + 1) * sy);
      auto kept = [&](double m) {
        fxhost::Rgba8 out;
        std::uint8_t* channels[3] = {&out.r, &out.g, &out.b};
        for (int ch = 0; ch < 3; ++ch) {
          const double dropped = 0.25 * c[ch] + (ch == 0 ? 0.25 : 0.0);
          *channels[ch] =
              static_cast<std::uint8_t>(std::lround(std::clamp(m * c[ch] + (1 - m) * dropped, 0.0, 1.0) * 255));
        }
        out.a = 255;
        return out;
      };
      const auto row = static_cast<unsigned>(py);
      image.Set(static_cast<unsigned>(px), row, kept(1.0));
      image.Set(static_cast<unsigned>(w + px), row, Grey(bilinear.At(x, y)));
      image.Set(static_cast<unsigned>(2 * w + px), row, Grey(refined.At(x, y)));
      image.Set(static_cast<unsigned>(3 * w + px), row, kept(bilinear.At(x, y)));
      image.Set(static_cast<unsigned>(4 * w + px), row, kept(refined.At(x, y)));
    }
  return fxhost::WritePng(path, image, error);
}

struct Look {
  Plane bilinear{0, 0}, refined{0, 0};
};

TEST_F(PersonRefine, LookAtPicturesAndTimeThePasses) {
  const char* folder = std::getenv("PERSON_LOOK_DIR");
  if (folder == nullptr) GTEST_SKIP() << "set PERSON_LOOK_DIR to a folder to write pictures there and time the passes";
  const int tensorW = 256, tensorH = 144;

  // The stand-in probability from a mask picture, then both masks at the refined size.
  auto run = [&](const Picture& picture, const Picture& maskPicture) {
    Look look;
    EXPECT_TRUE(RunTensor(HostTexture(maskPicture, maskPicture.width, maskPicture.height), maskPicture,
                          maskPicture.width, maskPicture.height, tensorW, tensorH));
    const GLuint probability = networkInput.Texture();
    const Probability shape{tensorW, tensorH, {}, {}};
    EXPECT_TRUE(RunRefinement(shape, probability, HostTexture(picture, picture.width, picture.height), picture,
                              picture.width, picture.height));
    look.refined = RefinedMask();
    look.bilinear = Upsampled(shape, probability, refinement.Width(), refinement.Height());
    return look;
  };

  // The synthetic performer; the stand-in network is about a tensor texel
  // off (8 input texels to the right, 6 low), its edges 12 texels soft.
  const int w = 1920, h = 1080;
  const Picture performer = Stored(SyntheticPerformer(w, h), GL_RGBA8);
  const Picture standIn = MaskPicture(w, h, [&](double x, double y) { return FigureCoverage(x - 8, y + 6, w, h, 12); });
  const Look synthetic = run(performer, standIn);
  std::string error;
  const std::string out = folder;
  EXPECT_TRUE(WriteLook(out + "/person_synthetic.png", performer, synthetic.bilinear, synthetic.refined, {}, &error))
      << error;
  EXPECT_TRUE(WriteLook(out + "/person_synthetic_zoom.png", performer, synthetic.bilinear, synthetic.refined,
                        {340, 300, 160, 120, 2}, &error))
      << error;
  // Against the figure's true coverage: the texels on the wrong side of 0.5
  // (where the mask's outline is off the figure's) are fewer than half the
  // bilinear mask's. (The mean difference is printed: the refined mask keeps
  // a soft fringe where the stand-in spills past the outline.)
  double bilinearError = 0, refinedError = 0;
  int bilinearWrong = 0, refinedWrong = 0;
  for (int y = 0; y < synthetic.refined.height; ++y)
    for (int x = 0; x < synthetic.refined.width; ++x) {
      const double truth = FigureCoverage(2 * x + 1.0, 2 * y + 1.0, w, h, 2.0);
      bilinearError += std::fabs(synthetic.bilinear.At(x, y) - truth);
      refinedError += std::fabs(synthetic.refined.At(x, y) - truth);
      bilinearWrong += (synthetic.bilinear.At(x, y) > 0.5) != (truth > 0.5);
      refinedWrong += (synthetic.refined.At(x, y) > 0.5) != (truth > 0.5);
    }
  const double texels = double(synthetic.refined.width) * synthetic.refined.height;
  std::printf(
      "synthetic performer: texels on the wrong side of 0.5: bilinear %d, refined %d; "
      "mean |mask - truth|: bilinear %.4f, refined %.4f\n",
      bilinearWrong, refinedWrong, bilinearError / texels, refinedError / texels);
  EXPECT_LT(refinedWrong, bilinearWrong / 2);

  // A real picture with a rough hand-made mask of the person.
  const std::string path = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
  fxhost::Image photo;
  if (fxhost::ReadPng(path, photo, &error)) {
    const Picture real = MakePicture(int(photo.width), int(photo.height), [&](int x, int y) {
      const fxhost::Rgba8 c = photo.At(unsigned(x), unsigned(y));
      return RGBA{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    });
    // Shapes placed by eye on the astronaut (512 x 512; top-down
    // coordinates): ellipses for the head and the neck ring, a rounded
    // rectangle for the shoulders and body; edges 3 texels soft.
    const double ph = real.height;
    const Picture rough = MaskPicture(real.width, real.height, [&](double x, double y) {
      const double top = ph - y;
      const double head = (std::hypot((x - 228) / 75, (top - 100) / 90) - 1) * 80;
      const double ring = (std::hypot((x - 208) / 97, (top - 215) / 75) - 1) * 85;
      const double cx = std::clamp(x, 92.0, 298.0), cy = std::clamp(top, 305.0, 600.0);
      const double body = std::hypot(x - cx, top - cy) - 70;
      return SmoothStep(3, -3, std::min({head, ring, body}));
    });
    const Look astronaut = run(real, rough);
    EXPECT_TRUE(WriteLook(out + "/person_photo.png", real, astronaut.bilinear, astronaut.refined, {}, &error)) << error;
    EXPECT_TRUE(WriteLook(out + "/person_photo_hair.png", real, astronaut.bilinear, astronaut.refined,
                          {140, 330, 180, 182, 2}, &error))
        << error;
    EXPECT_TRUE(WriteLook(out + "/person_photo_shoulder.png", real, astronaut.bilinear, astronaut.refined,
                          {0, 150, 180, 220, 2}, &error))
        << error;
  } else {
    std::printf("no picture at %s: %s\n", path.c_str(), error.c_str());
  }

  // The passes of one frame at 960 x 540 from 1920 x 1080, median of 20.
  const GLuint frame = HostTexture(performer, w, h);
  ASSERT_TRUE(RunTensor(frame, performer, w, h, tensorW, tensorH));
  const GLuint probability = networkInput.Texture();
  const Probability shape{tensorW, tensorH, {}, {}};
  upsampled.Release();
  ASSERT_TRUE(upsampled.Initialise(960, 540, GL_RGBA16F));
  FinishingTimer timer;
  const char* names[] = {"network input 256x144", "guide", "box H moments", "box V a, b", "box H a, b", "box V output",
                         "bilinear upsample"};
  std::vector<std::vector<double>> times(7);
  std::vector<double> frames;
  for (int i = 0; i < 22; ++i) {
    timer.times.clear();
    SetPassObserver(&timer);
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunTensor(frame, performer, w, h, tensorW, tensorH));
    ASSERT_TRUE(RunRefinement(shape, probability, frame, performer, w, h));
    ASSERT_TRUE(refinement.DrawUpsampled(probability, tensorW, tensorH, upsampled, quad));
    glFinish();
    SetPassObserver(nullptr);
    ASSERT_EQ(timer.times.size(), 7u);
    if (i < 2) continue;  // warm-up
    frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    for (size_t p = 0; p < 7; ++p) times[p].push_back(timer.times[p]);
  }
  double refine = 0;
  for (size_t p = 0; p < 7; ++p) {
    std::printf("%-24s %7.2f ms\n", names[p], Median(times[p]));
    if (p >= 1 && p <= 5) refine += Median(times[p]);
  }
  std::printf("%-24s %7.2f ms (sum of the five medians)\n", "refinement", refine);
  std::printf("%-24s %7.2f ms\n", "whole frame", Median(frames));
}

}  // namespace
