// GL memory each further Bloomvale instance holds at 1920 x 1080, traced
// through every texture and renderbuffer made and deleted. VJ sets stack many
// layers: what lives only within a frame comes from the per-context pool,
// shared by instances of one size; only what must last to the next frame is
// an instance's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FieldTestSupport.h"
#include "GLAllocationCounter.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "effects/bloomvale/Bloomvale.h"

namespace {

using field_test::SetParam;

struct Setting {
  const char* name;
  float value;
};

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kMiB = 1024.0 * 1024.0;

class InstanceMemory : public HostClockGLTest {
 protected:
  // Starts `instances` more instances with `settings` beside `first`, and
  // returns the bytes they hold once each drew two frames.
  long long HeldByFurtherInstances(const std::vector<Setting>& settings, int instances) {
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    HostTarget target(kWidth, kHeight);
    InputTexture input(kWidth, kHeight, ShadedDisc(kWidth, kHeight, 0.45f, 0.5f, 0.3f, DiscEdge::Soft));
    auto start = [&](Bloomvale& effect) {
      for (const Setting& s : settings) SetParam(effect, s.name, s.value);
      EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
      for (int f = 0; f < 2; ++f) EXPECT_EQ(RenderFrame(effect, target, input, 3.0 + f / 60.0), FF_SUCCESS);
    };
    Bloomvale first;
    start(first);
    gl_memory::Start();
    std::vector<std::unique_ptr<Bloomvale>> more;
    for (int i = 0; i < instances; ++i) {
      more.push_back(std::make_unique<Bloomvale>());
      start(*more.back());
    }
    // Every instance draws again, in turn, as a host's layers do.
    for (auto& effect : more) EXPECT_EQ(RenderFrame(*effect, target, input, 3.1), FF_SUCCESS);
    EXPECT_EQ(RenderFrame(first, target, input, 3.1), FF_SUCCESS);
    const long long held = gl_memory::Held();
    gl_memory::Stop();
    for (auto& effect : more) effect->DeInitGL();
    first.DeInitGL();
    return held;
  }
};

TEST_F(InstanceMemory, FurtherInstancesHoldOnlyWhatLastsToTheNextFrame) {
  const struct Case {
    const char* what;
    std::vector<Setting> settings;
    double mostMiB;  // per further instance
  } cases[] = {
      {"defaults", {}, 32.0},
      {"Leaf Paper debris", {{"Material", 4}, {"Debris", 0.5f}}, 32.0},
      // The reveal's own pair at input size adds what it must.
      {"debris and the motion reveal", {{"Material", 4}, {"Debris", 0.5f}, {"Motion_Mode", 1}}, 32.0 + 19.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double perInstance = static_cast<double>(HeldByFurtherInstances(c.settings, 2)) / 2.0 / kMiB;
    std::printf("GL memory per further instance at %dx%d, %s: %.1f MiB\n", kWidth, kHeight, c.what, perInstance);
    EXPECT_LE(perInstance, c.mostMiB);
  }
}

}  // namespace
