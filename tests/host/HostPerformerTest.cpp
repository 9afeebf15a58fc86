// fxhost's built-in performer: a keyed dancer with a soft edge, texture
// inside, transparent around, moving with time and standing where its path
// says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "HostRenderFixture.h"
#include "media/Performer.h"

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

// fxhost render's default input: across to the right, a stop, back again,
// repeating every 8 s, always inside the picture.
TEST(HostPerformer, WalksAcrossStopsAndWalksBack) {
  constexpr unsigned kW = 320, kH = 180;
  const double aspect = double(kW) / kH;
  const PerformerOptions walk = PerformerOptions::Walking(aspect);
  // The room beside the body with its arms out (0.43 picture heights), in pixels.
  const double room = (aspect / 2.0 - 0.43) * kH;
  const double left = kW / 2.0 - 0.8 * room, right = kW / 2.0 + room;
  const struct {
    double t;
    double centreX;  // pixels
  } cases[] = {{0.0, left}, {0.5, left}, {1.5, (left + right) / 2}, {2.5, right}, {4.0, right},
               {5.0, right}, {6.0, (left + right) / 2}, {7.0, left}, {7.9, left}, {8.2, left},
               {9.5, (left + right) / 2}, {12.0, right}};
  for (const auto& c : cases) {
    // The swinging limbs move the centre of coverage by a few pixels.
    EXPECT_NEAR(Measure(RenderPerformer(c.t, kW, kH, walk)).centreX, c.centreX, 0.05 * kH) << "t = " << c.t;
    EXPECT_NEAR(walk.path.OffsetAt(c.t) * kH + kW / 2.0, c.centreX, 1e-6) << "t = " << c.t;
  }
  // Walking: it goes one way at a steady pace; standing: not at all.
  const double pace = 1.8 * room / kH / 1.7;  // picture heights per second, 0.3 s of each 2 s spent on ramps
  for (double t : {1.0, 1.5, 2.0}) EXPECT_NEAR(walk.path.SpeedAt(t), pace, 1e-6) << "t = " << t;
  for (double t : {5.5, 6.0, 6.5}) EXPECT_NEAR(walk.path.SpeedAt(t), -pace, 1e-6) << "t = " << t;
  for (double t : {0.2, 3.0, 4.5, 7.5}) EXPECT_EQ(walk.path.SpeedAt(t), 0.0) << "t = " << t;
  // The pace changes within 0.3 s, without a jump.
  double previous = walk.path.SpeedAt(0.0);
  for (double t = 0.0; t <= 8.0; t += 0.01) {
    EXPECT_NEAR(walk.path.SpeedAt(t), previous, 0.02) << "t = " << t;
    previous = walk.path.SpeedAt(t);
  }
}

TEST(HostPerformer, WalkStaysInsideThePictureAtAnyShape) {
  for (const auto& [w, h] :
       {std::pair<unsigned, unsigned>{320, 180}, {240, 180}, {180, 180}, {400, 100}}) {
    const PerformerOptions walk = PerformerOptions::Walking(double(w) / h);
    for (double t = 0.0; t < 8.0; t += 0.25) {
      const Image image = RenderPerformer(t, w, h, walk);
      const size_t onBorder = CountPixels(image, [&](unsigned x, unsigned y, Rgba8 c) {
        return c.a > 0 && (x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1);
      });
      EXPECT_EQ(onBorder, 0u) << w << "x" << h << " at t = " << t;
    }
  }
  // Too narrow to walk in: it stays centred.
  const PerformerPath portrait = PerformerPath::Walk(120.0 / 180.0);
  for (double t = 0.0; t < 8.0; t += 0.5) EXPECT_EQ(portrait.OffsetAt(t), 0.0) << "t = " << t;
}

// Standing, the walk only sways: its limbs move far less between two close
// times than those of the figure walking in place.
TEST(HostPerformer, StandsAlmostStillBetweenWalks) {
  constexpr unsigned kW = 320, kH = 180;
  const PerformerOptions walk = PerformerOptions::Walking(double(kW) / kH);
  PerformerOptions inPlace;
  inPlace.path = PerformerPath({{0.0, walk.path.OffsetAt(3.5)}});  // where the walk stands, full gait
  const auto changed = [](const Image& a, const Image& b) {
    return CountPixels(a, [&](unsigned x, unsigned y, Rgba8 c) { return std::abs(c.a - b.At(x, y).a) > 64; });
  };
  EXPECT_DOUBLE_EQ(walk.GaitAt(3.5), walk.standingGait);
  EXPECT_DOUBLE_EQ(walk.GaitAt(1.5), 1.0);
  EXPECT_DOUBLE_EQ(inPlace.GaitAt(3.5), 1.0);
  const size_t standing = changed(RenderPerformer(3.5, kW, kH, walk), RenderPerformer(3.7, kW, kH, walk));
  const size_t stepping = changed(RenderPerformer(3.5, kW, kH, inPlace), RenderPerformer(3.7, kW, kH, inPlace));
  EXPECT_GT(stepping, 200u);
  EXPECT_LT(standing * 3, stepping) << "standing " << standing << " vs stepping " << stepping;
  EXPECT_GT(standing, 0u) << "it should still sway a little";
}

}  // namespace
}  // namespace hosttest
