// The Bloomvale look through plugMain while the person moves: flowers carry
// inertia, so while a performer sets off to the right they trail to the left
// of where they sit around the same body standing still.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HostRenderFixture.h"
#include "media/Performer.h"

namespace hosttest {
namespace {

constexpr unsigned kW = 192, kH = 108;
constexpr double kFps = 24.0;
// The walk starts at 0.5 s. The spring is driven by the body's acceleration,
// so the lag is largest about a quarter of its 1.6 Hz period after setting
// off; later, at a steady pace, the spring swings past and back while it
// rings down. The comparison is made in the lag: at 0.75 s.
constexpr int kFrames = 19;  // t = 0 .. 18 / 24 s
constexpr double kEnd = (kFrames - 1) / kFps;

// Flower pixels: covered in the output (alpha above 0.1) where the input has
// nothing (alpha 0). With Petal_Speed 0 there are no petals, so nothing else
// can put colour there.
struct Flowers {
  size_t count = 0;
  double centreX = 0.0;
};

Flowers FlowersOf(const Image& output, const Image& body) {
  Flowers f;
  double sumX = 0.0;
  for (unsigned y = 0; y < output.height; ++y) {
    for (unsigned x = 0; x < output.width; ++x) {
      if (body.At(x, y).a != 0 || output.At(x, y).a <= 26) continue;  // 26/255 ~ 0.1
      ++f.count;
      sumX += x;
    }
  }
  if (f.count > 0) f.centreX = sumX / f.count;
  return f;
}

class HostLookMotion : public HostRenderTest {
 protected:
  // Renders kFrames frames at kFps with the performer `options` as input and
  // returns the flower pixels of the last frame; *last gets its input.
  Flowers RunAndMeasure(const fxhost::PerformerOptions& options, double inertia, Image* last) {
    Start(kW, kH);
    Set("Petal_Speed=0");
    // The mask's own smoothing over time also lags a moving body (about 1 to
    // 2 px to the left here); switched off so that inertia is the only thing
    // that remembers earlier frames.
    Set("Edge_Smooth=0");
    Set("Inertia=" + std::to_string(inertia));
    Flowers flowers;
    for (int frame = 0; frame < kFrames; ++frame) {
      const double t = frame / kFps;
      const Image input = fxhost::RenderPerformer(t, kW, kH, options);
      SetInput(input);
      const Image out = Render(t);
      if (out.Empty()) return {};
      if (frame == kFrames - 1) {
        flowers = FlowersOf(out, input);
        *last = input;
      }
    }
    std::string error;
    EXPECT_TRUE(driver->Finish(&error)) << error;
    return flowers;
  }

  // The walking performer, and the same figure stepping in place at the spot
  // the walk reaches at kEnd: at kEnd both inputs are the same picture, so
  // only what came before differs.
  void Measure(double inertia, Flowers* moving, Flowers* still) {
    const fxhost::PerformerOptions walk = fxhost::PerformerOptions::Walking(double(kW) / kH);
    ASSERT_GT(walk.path.SpeedAt(kEnd), 0.0) << "the walk should be heading right at the last frame";
    ASSERT_GT(walk.path.OffsetAt(kEnd) - walk.path.OffsetAt(0.0), 0.03) << "the walk should have moved";
    fxhost::PerformerOptions inPlace = walk;
    inPlace.path = fxhost::PerformerPath({{0.0, walk.path.OffsetAt(kEnd)}});
    inPlace.standingGait = 1.0;  // full stride, as the walk has at kEnd
    ASSERT_DOUBLE_EQ(walk.GaitAt(kEnd), inPlace.GaitAt(kEnd));

    Image movingBody, stillBody;
    *moving = RunAndMeasure(walk, inertia, &movingBody);
    if (HasFailure()) return;
    driver = std::make_unique<fxhost::FrameDriver>(plugin);
    *still = RunAndMeasure(inPlace, inertia, &stillBody);
    if (HasFailure()) return;
    ASSERT_TRUE(PixelsMatch(movingBody, stillBody, 0)) << "the last inputs should be the same picture";
    std::printf("[ inertia %.1f ] moving: %zu flower px, centre x %.2f; still: %zu flower px, centre x %.2f\n",
                inertia, moving->count, moving->centreX, still->count, still->centreX);
  }
};

TEST_F(HostLookMotion, FlowersTrailLeftBehindAPerformerWalkingRight) {
  Flowers moving, still;
  Measure(1.0, &moving, &still);
  if (HasFailure()) return;
  ASSERT_GT(still.count, 20u) << "flowers should grow around the standing body";
  ASSERT_GT(moving.count, 20u) << "flowers should grow around the walking body";
  // Observed here: the moving centroid about 2.8 px left of the still one.
  // With inertia off the two centroids agree exactly (see the control below),
  // and the render is deterministic, so 1.5 px is a real lag and not noise.
  EXPECT_LT(moving.centreX, still.centreX - 1.5)
      << "moving flowers centre at x = " << moving.centreX << ", still ones at x = " << still.centreX;
}

// Control: without inertia the flowers follow the body at once, so the walk
// leaves them where the standing body has them.
TEST_F(HostLookMotion, WithoutInertiaFlowersSitWhereTheStillBodyHasThem) {
  Flowers moving, still;
  Measure(0.0, &moving, &still);
  if (HasFailure()) return;
  ASSERT_GT(still.count, 20u);
  EXPECT_EQ(moving.count, still.count);
  EXPECT_NEAR(moving.centreX, still.centreX, 0.5);
}

}  // namespace
}  // namespace hosttest
