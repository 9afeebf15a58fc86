/*
 * Makes small test pictures, compares 8-bit images within a tolerance, and drives frames through a
 * FrameDriver under the demo clock. A test calls Start, then Set and SetInput as needed, then
 * Render, and hands the image to PixelsMatch, ValidPremultiplied or CountPixels. The fixture's
 * helpers report failures to gtest themselves. A fatal one in Start, Set or SetInput returns only
 * from that helper, so the calling test runs on unless it checks HasFatalFailure.
 */
#include "HostRenderFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host/HostPlatform.h"

namespace hosttest {

namespace {

constexpr const char* kDemoClock = "FX_DEMO_CLOCK";

std::string Text(const Rgba8& c) {
  std::ostringstream out;
  // The casts make the stream print numbers; a uint8_t would come out as a character.
  out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
  return out.str();
}

// Clamps first, then rounds to nearest: 0.5 gives 127.5, hence 128, and 1.2 gives 255.
std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

Rgba8 OpaqueBytes(const Colour& c) { return {Byte(c.r), Byte(c.g), Byte(c.b), 255}; }

// Undoes premultiplication: (64, 32, 0, 128) becomes (0.5, 0.25, 0). Alpha 0 holds no colour to
// recover and would divide by zero, so it returns a default Colour. Low alphas give coarse
// results: at alpha 2 a valid channel can only be 0, 0.5 or 1.
Colour StraightOf(const Rgba8& pm) {
  if (pm.a == 0) return {};
  const double a = pm.a;
  return {pm.r / a, pm.g / a, pm.b / a};
}

void ClearToSentinel(fxhost::FrameDriver& driver) {
  driver.SetClearColour(kSentinel.r / 255.0f, kSentinel.g / 255.0f, kSentinel.b / 255.0f, kSentinel.a / 255.0f);
}

Image Uniform(unsigned width, unsigned height, Rgba8 premultiplied) { return Image(width, height, premultiplied); }

Image LeftHalf(unsigned width, unsigned height, Rgba8 left) {
  Image image(width, height);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width / 2; ++x) image.Set(x, y, left);
  return image;
}

// Red runs 0 to 255 across and green 0 to 255 down the row index, with blue fixed at 128. Dividing
// by size - 1 makes the last column reach exactly 1; the floor of 1 avoids 0/0 when a side is a
// single pixel.
Image OpaqueRamp(unsigned width, unsigned height) {
  Image image(width, height);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      image.Set(x, y, OpaqueBytes({x / std::max(1.0, width - 1.0), y / std::max(1.0, height - 1.0), 0.5}));
  return image;
}

::testing::AssertionResult PixelsMatch(const Image& actual, const std::function<Rgba8(unsigned, unsigned)>& expected,
                                       int tolerance) {
  // Without this an empty image would pass, as the loops would find nothing to differ.
  if (actual.Empty()) return ::testing::AssertionFailure() << "no image";
  size_t bad = 0;
  std::ostringstream first;
  for (unsigned y = 0; y < actual.height; ++y) {
    for (unsigned x = 0; x < actual.width; ++x) {
      const Rgba8 got = actual.At(x, y), want = expected(x, y);
      // The bytes promote to int before subtracting, so differences may go negative without
      // wrapping. The worst channel decides.
      const int d = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b),
                              std::abs(got.a - want.a)});
      if (d <= tolerance) continue;
      // Text is built for the first mismatch alone; later ones are just counted, which keeps the
      // message short.
      if (bad++ == 0) first << "pixel (" << x << ", " << y << ") is " << Text(got) << ", expected " << Text(want);
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " of " << actual.width * actual.height
                                       << " pixels differ by more than " << tolerance << "/255; first: "
                                       << first.str();
}

::testing::AssertionResult PixelsMatch(const Image& actual, const Image& expected, int tolerance) {
  // Must come first: the lambda below reads `expected` at the coordinates of `actual`.
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  return PixelsMatch(actual, [&](unsigned x, unsigned y) { return expected.At(x, y); }, tolerance);
}

::testing::AssertionResult ValidPremultiplied(const Image& image, int slack) {
  if (image.Empty()) return ::testing::AssertionFailure() << "no image";
  size_t bad = 0;
  std::ostringstream first;
  for (unsigned y = 0; y < image.height; ++y) {
    for (unsigned x = 0; x < image.width; ++x) {
      const Rgba8 c = image.At(x, y);
      // The sum is an int and cannot wrap at 255. Slack absorbs rounding: with slack 1 and alpha
      // 128, a channel of 129 passes and 130 fails.
      if (std::max({c.r, c.g, c.b}) <= c.a + slack) continue;
      if (bad++ == 0) first << "pixel (" << x << ", " << y << ") is " << Text(c);
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels have a colour channel above alpha; first: "
                                       << first.str();
}

size_t CountPixels(const Image& image, const std::function<bool(unsigned, unsigned, Rgba8)>& where) {
  size_t count = 0;
  for (unsigned y = 0; y < image.height; ++y)
    for (unsigned x = 0; x < image.width; ++x) count += where(x, y, image.At(x, y)) ? 1 : 0;
  return count;
}

std::string ScratchPath(const std::string& name) {
  // The process id keeps test processes running in parallel apart. Within one process the same
  // name gives the same path.
  return ::testing::TempDir() + "host_tests_" + std::to_string(getpid()) + "_" + name;
}

void HostRenderTest::SetUp() {
  const char* previous = std::getenv(kDemoClock);
  hadDemoClock_ = previous != nullptr;
  // Copied, because changing the environment may invalidate the pointer getenv returned.
  if (previous) demoClock_ = previous;
  // Set ahead of the base SetUp, so whatever that starts already sees the variable.
  fxhost::SetEnvironment(kDemoClock, "1");
  HostGLTest::SetUp();
  // A failed ASSERT in the base SetUp returns only from there; this keeps a driver from being
  // built on a half-prepared fixture.
  if (HasFatalFailure()) return;
  driver = std::make_unique<fxhost::FrameDriver>(plugin);
}

void HostRenderTest::TearDown() {
  // A test may have left another context current, and the driver should be released in the
  // fixture's own. The pointer is null if SetUp failed early.
  if (context) context->MakeCurrent();
  driver.reset();
  HostGLTest::TearDown();
  // The flag tells a variable that was set but empty from one that was not set at all.
  if (hadDemoClock_) {
    fxhost::SetEnvironment(kDemoClock, demoClock_.c_str());
  } else {
    fxhost::UnsetEnvironment(kDemoClock);
  }
}

void HostRenderTest::Start(unsigned width, unsigned height) {
  std::string error;
  ASSERT_TRUE(driver->Start(width, height, &error)) << error;
}

void HostRenderTest::Set(const std::string& assignment) {
  std::string error;
  ASSERT_TRUE(driver->Set(assignment, &error)) << assignment << ": " << error;
}

void HostRenderTest::SetInput(const Image& picture) {
  std::string error;
  ASSERT_TRUE(driver->SetInput(picture, &error)) << error;
}

Image HostRenderTest::Render(double t) {
  Image output;
  std::string error;
  if (!driver->RenderFrame(fxhost::FrameClock::At(t), output, &error)) {
    // ASSERT macros need a void function, so the failure is added by hand. The empty image
    // returned then fails PixelsMatch and ValidPremultiplied as "no image".
    ADD_FAILURE() << "frame at t = " << t << ": " << error;
    return Image();
  }
  return output;
}

}  // namespace hosttest
