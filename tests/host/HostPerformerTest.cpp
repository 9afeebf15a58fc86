// fxhost's built-in performer: a keyed dancer with a soft edge, texture
// inside, transparent around, moving with time and standing where its path
// says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "HostRenderFixture.h"
#include "Performer.h"

namespace hosttest {
namespace {

using fxhost::PerformerOptions;
using fxhost::PerformerPath;
using fxhost::RenderPerformer;

struct Coverage {
  double fraction = 0.0;  // of all pixels, alpha-weighted
  double centreX = 0.0;   // alpha-weighted mean x, pixels
  double lowestY = 0.0, highestY = 0.0;  // rows with any coverage
};

Coverage Measure(const Image& image) {
  Coverage c;
  double sum = 0.0, sumX = 0.0;
  c.lowestY = image.height;
  c.highestY = -1.0;
  for (unsigned y = 0; y < image.height; ++y) {
    for (unsigned x = 0; x < image.width; ++x) {
      const double a = image.At(x, y).a / 255.0;
      if (a <= 0.0) continue;
      sum += a;
      sumX += a * (x + 0.5);
      c.lowestY = std::min(c.lowestY, double(y));
      c.highestY = std::max(c.highestY, double(y));
    }
  }
  c.fraction = sum / (double(image.width) * image.height);
  c.centreX = sum > 0.0 ? sumX / sum : -1.0;
  return c;
}

TEST(HostPerformer, IsAPureFunctionOfTimeAndSize) {
  for (double t : {0.0, 0.37, 2.5}) {
    const Image a = RenderPerformer(t, 160, 90);
    const Image b = RenderPerformer(t, 160, 90);
    EXPECT_EQ(a.pixels, b.pixels) << "t = " << t;
  }
  EXPECT_NE(RenderPerformer(0.0, 160, 90).pixels, RenderPerformer(0.3, 160, 90).pixels) << "it does not move";
  EXPECT_NE(RenderPerformer(0.3, 160, 90).pixels, RenderPerformer(0.6, 160, 90).pixels) << "it does not move";
}

TEST(HostPerformer, IsAPersonOnATransparentBackground) {
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.1}) {
    SCOPED_TRACE("t = " + std::to_string(t));
    const Image image = RenderPerformer(t, 320, 180);
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 180u);
    EXPECT_TRUE(ValidPremultiplied(image, 0));
    // Nothing touches the frame border: the background is empty all round.
    const size_t onBorder = CountPixels(image, [&](unsigned x, unsigned y, Rgba8 c) {
      return c.a > 0 && (x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1);
    });
    EXPECT_EQ(onBorder, 0u);
    // A body about 0.8 of the picture high standing on 0.08, not a blob.
    const Coverage c = Measure(image);
    EXPECT_GT(c.fraction, 0.04);
    EXPECT_LT(c.fraction, 0.3);
    EXPECT_NEAR(c.lowestY / 180.0, 0.08, 0.04);
    EXPECT_NEAR((c.highestY - c.lowestY) / 180.0, 0.8, 0.08);
  }
}

TEST(HostPerformer, HasASoftOneToTwoPixelEdge) {
  const Image image = RenderPerformer(0.4, 320, 180);
  size_t partial = 0, partialNextToBoth = 0;
  for (unsigned y = 1; y + 1 < image.height; ++y) {
    for (unsigned x = 1; x + 1 < image.width; ++x) {
      const int a = image.At(x, y).a;
      if (a == 0 || a == 255) continue;
      ++partial;
      bool seesClear = false, seesSolid = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          if (x + dx >= image.width || y + dy >= image.height) continue;
          const int n = image.At(x + dx, y + dy).a;
          seesClear = seesClear || n == 0;
          seesSolid = seesSolid || n == 255;
        }
      partialNextToBoth += seesClear && seesSolid ? 1 : 0;
    }
  }
  EXPECT_GT(partial, 200u) << "no anti-aliased outline";
  // Partial coverage lies on the outline: within two pixels of both sides.
  EXPECT_GT(partialNextToBoth, partial * 9 / 10);
}

TEST(HostPerformer, LumaVariesInsideTheBody) {
  const Image image = RenderPerformer(0.4, 320, 180);
  std::vector<double> lumas;
  for (unsigned y = 0; y < image.height; ++y)
    for (unsigned x = 0; x < image.width; ++x)
      if (image.At(x, y).a == 255) {
        const Colour s = StraightOf(image.At(x, y));
        lumas.push_back(0.299 * s.r + 0.587 * s.g + 0.114 * s.b);
      }
  ASSERT_GT(lumas.size(), 1000u);
  double mean = 0.0;
  for (double l : lumas) mean += l;
  mean /= lumas.size();
  double variance = 0.0;
  for (double l : lumas) variance += (l - mean) * (l - mean);
  const double deviation = std::sqrt(variance / lumas.size());
  const auto [low, high] = std::minmax_element(lumas.begin(), lumas.end());
  EXPECT_GT(deviation, 0.1) << "clothing and shading should spread the luma";
  EXPECT_LT(*low, 0.2) << "something dark (trousers, hair, shade)";
  EXPECT_GT(*high, 0.7) << "something light (shirt stripes, skin)";
}

TEST(HostPerformer, StandsCentredByDefaultAndFollowsItsPath) {
  constexpr unsigned kW = 320, kH = 180;
  for (double t : {0.0, 0.3, 0.9, 1.7}) {
    EXPECT_NEAR(Measure(RenderPerformer(t, kW, kH)).centreX, kW / 2.0, 0.05 * kH) << "t = " << t;
  }
  // Walks 0.5 picture heights to the right between 1 s and 3 s, then stops.
  PerformerOptions walking;
  walking.path = PerformerPath({{1.0, -0.3}, {3.0, 0.2}});
  const struct {
    double t, offset;
  } cases[] = {{0.0, -0.3}, {1.0, -0.3}, {2.0, -0.05}, {3.0, 0.2}, {5.0, 0.2}};
  for (const auto& c : cases) {
    EXPECT_NEAR(walking.path.OffsetAt(c.t), c.offset, 1e-9) << "t = " << c.t;
    const double centred = Measure(RenderPerformer(c.t, kW, kH)).centreX;
    EXPECT_NEAR(Measure(RenderPerformer(c.t, kW, kH, walking)).centreX - centred, c.offset * kH, 1.0)
        << "t = " << c.t;
  }
  EXPECT_EQ(walking.path.SpeedAt(0.5), 0.0);
  EXPECT_GT(walking.path.SpeedAt(2.0), 0.0);
  EXPECT_NEAR(walking.path.SpeedAt(4.0), 0.0, 1e-9);
}

TEST(HostPerformer, PathEasesBetweenKeysAndHoldsOutside) {
  const PerformerPath path({{2.0, 0.4}, {0.0, 0.0}});  // given out of order
  double previous = path.OffsetAt(-1.0);
  EXPECT_EQ(previous, 0.0);
  for (double t = -1.0; t <= 3.0; t += 0.05) {
    const double offset = path.OffsetAt(t);
    EXPECT_GE(offset, previous - 1e-12) << "goes back at t = " << t;
    previous = offset;
  }
  EXPECT_NEAR(path.OffsetAt(1.0), 0.2, 1e-12);   // halfway
  EXPECT_LT(path.OffsetAt(0.5), 0.1);            // eases in
  EXPECT_EQ(path.OffsetAt(10.0), 0.4);
  EXPECT_EQ(PerformerPath::Centred().OffsetAt(123.0), 0.0);
}

TEST(HostPerformer, KeepsItsProportionsAtAnySize) {
  const Coverage small = Measure(RenderPerformer(0.4, 160, 90));
  const Coverage large = Measure(RenderPerformer(0.4, 640, 360));
  EXPECT_NEAR(small.fraction, large.fraction, 0.15 * large.fraction);
  EXPECT_NEAR(small.centreX / 160.0, large.centreX / 640.0, 0.01);
  // Degenerate sizes give an empty or tiny picture, not a crash.
  EXPECT_TRUE(RenderPerformer(0.0, 0, 0).Empty());
  EXPECT_EQ(RenderPerformer(0.0, 1, 1).pixels.size(), 4u);
}

}  // namespace
}  // namespace hosttest
