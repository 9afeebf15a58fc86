// Bloomvale's decorations follow the body with inertia: whole instances fed a
// performer that moves, against the same performer standing still.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "effects/bloomvale/Bloomvale.h"

namespace {

using field_test::SetParam;

class BloomvaleMotion : public HostClockGLTest {};

// Pixels drawn outside the performer's final silhouette (flower heads): the
// horizontal centroid and the count.
struct Decoration {
  double centroid = 0;
  int pixels = 0;
};
Decoration DecorationOutside(const std::vector<RGBA>& out, const std::vector<RGBA>& body, int w) {
  Decoration d;
  double sum = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (body[i][3] > 0.0f || out[i][3] < 0.5f) continue;
    sum += static_cast<double>(i % static_cast<size_t>(w));
    ++d.pixels;
  }
  d.centroid = d.pixels ? sum / d.pixels : 0.0;
  return d;
}

// A disc that has moved right at 0.3 uv/s for 8 frames (after standing for
// four) against the same disc standing at the final spot all along. The
// spring swings the flowers' centres left (against the start of the motion);
// where a centre lands outside the edge band the flower is not drawn, so the
// leading edge loses flowers and the trailing edge keeps those carried over
// from inside the body: the flowers' centroid moves left. Without Inertia
// nothing moves them: with Edge_Smooth 0 the field follows the body at once,
// and the picture is the still one.
TEST_F(BloomvaleMotion, FlowersTrailAPerformerThatStartsMovingRight) {
  const int w = 384, h = 96;
  const FFGLViewportStruct viewport{0, 0, w, h};
  const float speed = 0.3f, finalX = 0.55f;
  const int frames = 12;
  const double lastTime = 10.0 + (frames - 1) / 60.0;
  struct Run {
    const char* what;
    bool moving;
    float inertia;
  };
  const Run runs[] = {{"still", false, 1.0f}, {"moving, Inertia 0", true, 0.0f}, {"moving", true, 1.0f}};
  std::unique_ptr<Bloomvale> effects[3];
  for (int r = 0; r < 3; ++r) {
    effects[r] = std::make_unique<Bloomvale>();
    SetParam(*effects[r], "Petal_Speed", 0.0f);  // flowers only
    SetParam(*effects[r], "Flower_Size", 0.1f);
    SetParam(*effects[r], "Edge_Smooth", 0.0f);
    SetParam(*effects[r], "Inertia", runs[r].inertia);
    ASSERT_EQ(effects[r]->InitGL(&viewport), FF_SUCCESS);
  }
  HostTarget target(w, h);
  const std::vector<RGBA> body = ShadedDisc(w, h, finalX, 0.5f, 0.3f, DiscEdge::Soft);
  Decoration seen[3];
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(runs[r].what);
    // The still disc needs only its warm-up before the last frame.
    for (int f = runs[r].moving ? 0 : frames - 3; f < frames; ++f) {
      const float x = runs[r].moving ? finalX - speed * float(frames - 1 - std::max(f, 3)) / 60.0f : finalX;
      InputTexture input(w, h, ShadedDisc(w, h, x, 0.5f, 0.3f, DiscEdge::Soft));
      ASSERT_EQ(RenderFrame(*effects[r], target, input, 10.0 + f / 60.0), FF_SUCCESS);
    }
    ASSERT_DOUBLE_EQ(effects[r]->GetHostTime(), lastTime);
    seen[r] = DecorationOutside(target.Read(), body, w);
    effects[r]->DeInitGL();
  }
  ASSERT_GT(seen[0].pixels, 300);  // flowers around the still disc
  // Motion alone changes nothing without Inertia.
  EXPECT_EQ(seen[1].pixels, seen[0].pixels);
  EXPECT_NEAR(seen[1].centroid, seen[0].centroid, 0.01);
  // With it the flowers trail: their centroid lies clearly left of the still
  // one (by 14 px, 0.036 of the width, in this set-up).
  ASSERT_GT(seen[2].pixels, 50);
  EXPECT_LT(seen[2].centroid, seen[0].centroid - 6.0);
}

}  // namespace

namespace {

// Sets "Motion_Mode" to `value` in the middle of its frame, as a host's
// interface thread may while the render thread draws.
class SetsMotionModeMidFrame : public Bloomvale {
 public:
  explicit SetsMotionModeMidFrame(float setTo) : value(setTo) {}

 protected:
  void AfterFields() override { field_test::SetParam(*this, "Motion_Mode", value); }

 private:
  float value;
};

std::vector<RGBA> OneFrame(Bloomvale& effect) {
  const int w = 160, h = 90;
  const FFGLViewportStruct viewport{0, 0, w, h};
  EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  HostTarget target(w, h, HostTarget::Format::Float);
  InputTexture input(w, h, ShadedDisc(w, h, 0.5f, 0.5f, 0.3f, DiscEdge::Soft));
  EXPECT_EQ(RenderFrame(effect, target, input, 3.0), FF_SUCCESS);
  std::vector<RGBA> pixels = target.Read();
  effect.DeInitGL();
  return pixels;
}

}  // namespace

// A value set during a frame reaches the next frame whole: the frame is drawn
// with the values it began with, in its decisions and its programs alike.
TEST_F(BloomvaleMotion, AValueSetDuringAFrameLeavesThatFrameWhole) {
  Bloomvale off;
  const std::vector<RGBA> want = OneFrame(off);
  SetsMotionModeMidFrame turnsOn(1.0f);
  EXPECT_EQ(DifferingPixels(OneFrame(turnsOn), want), 0);
}
