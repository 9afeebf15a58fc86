#pragma once
// Rendering through plugMain for host tests: a FrameDriver on the test's
// context, small synthetic inputs, and pixel checks that name the first
// offending pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "common/Image.h"
#include "host/FrameDriver.h"

namespace hosttest {

using fxhost::Image;
using fxhost::Rgba8;

// A straight colour, 0..1 per channel.
struct Colour {
  double r = 0.0, g = 0.0, b = 0.0;
};

// The bytes a straight colour with alpha 1 becomes in an 8-bit target.
Rgba8 OpaqueBytes(const Colour& c);
// The straight colour a premultiplied 8-bit pixel stands for (black at alpha 0).
Colour StraightOf(const Rgba8& pm);

// A host clear colour no plugin can mean: (1, 0, 1, 0.5) is not valid
// premultiplied colour, so any pixel left at it was never written.
constexpr Rgba8 kSentinel{255, 0, 255, 128};
constexpr Rgba8 kTransparent{0, 0, 0, 0};
// 8-bit readback after float maths: two steps of 1/255.
constexpr int kTolerance = 2;

// Clears the driver's host framebuffer to kSentinel before each frame.
void ClearToSentinel(fxhost::FrameDriver& driver);

// Names parameterised cases by their `name` field.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// Synthetic inputs, premultiplied, bottom-up.
Image Uniform(unsigned width, unsigned height, Rgba8 premultiplied);
// The left half (x < width / 2) `left`, the right half transparent.
Image LeftHalf(unsigned width, unsigned height, Rgba8 left);
// An opaque picture whose colour varies across it: r along x, g along y, b 0.5.
Image OpaqueRamp(unsigned width, unsigned height);

// Pixel checks. `expected` gives the wanted pixel at (x, y); a channel may be
// off by `tolerance` (in 1/255 steps).
::testing::AssertionResult PixelsMatch(const Image& actual, const std::function<Rgba8(unsigned, unsigned)>& expected,
                                       int tolerance);
::testing::AssertionResult PixelsMatch(const Image& actual, const Image& expected, int tolerance);
// Every pixel is valid premultiplied colour: r, g, b <= a + slack.
::testing::AssertionResult ValidPremultiplied(const Image& image, int slack = 1);
// A path in the temporary directory private to this test process.
std::string ScratchPath(const std::string& name);

// Pixels for which `where` holds.
size_t CountPixels(const Image& image, const std::function<bool(unsigned, unsigned, Rgba8)>& where);

// A HostGLTest with a frame driver. The effect's animation clock follows the
// host time (FX_DEMO_CLOCK) in these tests, so a frame is a function of its
// time; the variable is restored afterwards.
class HostRenderTest : public HostGLTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the driver at width x height; fails the test on error.
  void Start(unsigned width, unsigned height);
  // Sets "NAME=VALUE" through plugMain; fails the test on error.
  void Set(const std::string& assignment);
  void SetInput(const Image& picture);
  // One host frame at time t (bar phase from 120 bpm); fails the test and
  // returns an empty image on error.
  Image Render(double t);

  std::unique_ptr<fxhost::FrameDriver> driver;

 private:
  bool hadDemoClock_ = false;
  std::string demoClock_;
};

}  // namespace hosttest
