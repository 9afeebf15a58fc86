// The host session the commands start from: the plugin loaded, a context,
// the session's instance with its parameter table, the assignments resolved
// and sent, and what each step reports when it fails. A small test plugin
// fills the frame with a colour scaled by its Output Level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/FrameDriver.h"
#include "host/HostPlatform.h"
#include "host/HostSession.h"
#include "host/LogCollector.h"

namespace hosttest {
namespace {

using fxhost::AnimationClock;
using fxhost::HostSession;
using fxhost::HostSessionOptions;
using fxhost::SessionFailure;

// The premultiplied fill of the test plugin at Output Level 1 and 0.5.
const fxhost::Rgba8 kFullLevel{68, 34, 170, 170};
// Half of kFullLevel in all four channels, 68 to 34 and 170 to 85. Alpha halves too because the
// colour is premultiplied.
const fxhost::Rgba8 kHalfLevel{34, 17, 85, 85};

// Allows one step per channel for rounding to 8 bits, alpha included.
bool Near(fxhost::Rgba8 a, fxhost::Rgba8 b) {
  return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 &&
         std::abs(a.a - b.a) <= 1;
}

// One frame of `driver` over an opaque input; the colour of its centre.
fxhost::Rgba8 CentreOfAFrame(fxhost::FrameDriver& driver) {
  // ASSERT macros cannot be used in a function that returns a value, so a failure is recorded with
  // ADD_FAILURE and a default pixel is returned.
  std::string error;
  fxhost::Image output;
  // The input takes the driver's own size, and the frame is rendered only if the input was
  // accepted.
  if (!driver.SetInput(fxhost::Image(driver.Width(), driver.Height(), {10, 20, 30, 255}), &error) ||
      !driver.RenderFrame(fxhost::FrameClock::At(0.0), output, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  return output.At(output.width / 2, output.height / 2);
}

class HostSessionTest : public ::testing::Test {
 protected:
  // The echo is switched through a static call rather than on a session, so it is turned off here
  // to keep one test's setting from reaching the next.
  void TearDown() override { fxhost::LogCollector::SetEcho(false); }

  static HostSessionOptions Options(std::vector<std::string> sets = {}) {
    HostSessionOptions options;
    options.plugin = MISBEHAVING_PLUGIN_PATH;
    options.width = 48;
    options.height = 32;
    options.sets = std::move(sets);
    return options;
  }
};

TEST_F(HostSessionTest, OpensWithTheAssignmentsSentToItsInstance) {
  HostSession session;
  std::string error;
  ASSERT_EQ(session.Open(Options({"Output Level=0.5"}), &error), SessionFailure::kNone) << error;
  ASSERT_NE(session.Context(), nullptr);
  EXPECT_TRUE(session.Driver().Started());
  EXPECT_EQ(session.Parameters().size(), 2u);
  ASSERT_EQ(session.Assignments().size(), 1u);
  EXPECT_EQ(session.Assignments()[0].name, "Output_Level");  // found by its display name
  EXPECT_FLOAT_EQ(session.Assignments()[0].value, 0.5f);
  // The table and the assignments alone would not show that the value was sent; the rendered pixel
  // does.
  EXPECT_TRUE(Near(CentreOfAFrame(session.Driver()), kHalfLevel));
  EXPECT_TRUE(session.Driver().Finish(&error)) << error;
}

TEST_F(HostSessionTest, WithoutApplyingThemOnlyFurtherInstancesGetTheAssignments) {
  HostSession session;
  HostSessionOptions options = Options({"Output_Level=0.5"});
  // The assignments are still resolved, but the session's own instance keeps level 1.
  // StartInstance below sends them to the new instance, which therefore renders at half level.
  options.applySets = false;
  std::string error;
  ASSERT_EQ(session.Open(options, &error), SessionFailure::kNone) << error;
  EXPECT_TRUE(Near(CentreOfAFrame(session.Driver()), kFullLevel));

  // The tile uses the session's plugin, so it is declared after the session and destroyed before
  // it.
  fxhost::FrameDriver tile(session.Plugin());
  ASSERT_EQ(session.StartInstance(tile, 24, 16, &error), SessionFailure::kNone) << error;
  EXPECT_EQ(tile.Width(), 24u);
  EXPECT_TRUE(Near(CentreOfAFrame(tile), kHalfLevel));
  EXPECT_TRUE(tile.Finish(&error)) << error;
}

TEST_F(HostSessionTest, TheParameterTableOutlivesTheInstance) {
  HostSession session;
  std::string error;
  // Load, CreateContext and Start are called one by one here, in the order they depend on each
  // other, instead of through Open.
  ASSERT_EQ(session.Load(MISBEHAVING_PLUGIN_PATH, AnimationClock::kAsInherited, &error), SessionFailure::kNone)
      << error;
  ASSERT_EQ(session.CreateContext(&error), SessionFailure::kNone) << error;
  ASSERT_EQ(session.Start(64, 36, &error), SessionFailure::kNone) << error;
  ASSERT_TRUE(session.Driver().Finish(&error)) << error;
  EXPECT_EQ(session.Parameters().size(), 2u);
  // The instance is already finished, so resolving must work from the kept parameter table alone.
  ASSERT_EQ(session.Resolve({"Fault=Blend"}, &error), SessionFailure::kNone) << error;
  // Resolving again replaces the assignments.
  ASSERT_EQ(session.Resolve({"Fault=None", "Output_Level=1"}, &error), SessionFailure::kNone) << error;
  // Had the second call added to the first, there would be three assignments.
  EXPECT_EQ(session.Assignments().size(), 2u);
}

TEST_F(HostSessionTest, EachFailureSaysWhatItWasAbout) {
  std::string error;
  {
    // Each block opens a fresh session, so no failure can depend on what an earlier one left
    // behind.
    HostSession session;
    HostSessionOptions options = Options();
    options.plugin = "/nonexistent/plugin.so";
    EXPECT_EQ(session.Open(options, &error), SessionFailure::kPlugin);
    EXPECT_NE(error.find("cannot load plugin '/nonexistent/plugin.so'"), std::string::npos) << error;
    EXPECT_EQ(session.Context(), nullptr);  // nothing after the failed step
  }
  {
    HostSession session;
    HostSessionOptions options = Options();
    // A real shared library without the entry point: loading it works, and the failure comes from
    // the symbol lookup, which has its own message.
    options.plugin = GLEW_LIBRARY_PATH;
    EXPECT_EQ(session.Open(options, &error), SessionFailure::kPlugin);
    EXPECT_NE(error.find("exports no plugMain"), std::string::npos) << error;
  }
  {
    HostSession session;
    EXPECT_EQ(session.Open(Options({"Bogus=1"}), &error), SessionFailure::kAssignment);
    EXPECT_NE(error.find("unknown parameter 'Bogus'"), std::string::npos) << error;
  }
  {
    HostSession session;
    EXPECT_EQ(session.Open(Options({"Output_Level=2"}), &error), SessionFailure::kAssignment);  // out of range
  }
  {
    HostSession session;
    HostSessionOptions options = Options();
    options.width = 0;
    // A zero size is reported under the same code as a plugin that cannot be loaded, so only the
    // message tells them apart.
    EXPECT_EQ(session.Open(options, &error), SessionFailure::kPlugin);
    EXPECT_NE(error.find("must not be zero"), std::string::npos) << error;
  }
}

TEST_F(HostSessionTest, LoadingSetsTheAnimationClockAsAsked) {
  const char* const name = "FX_DEMO_CLOCK";
  const char* const before = std::getenv(name);
  // Copied into a string because the pointer from getenv may become invalid once the environment
  // is changed below.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  std::string error;
  {
    HostSession session;
    ASSERT_EQ(session.Load(MISBEHAVING_PLUGIN_PATH, AnimationClock::kFrameTimes, &error), SessionFailure::kNone);
    EXPECT_NE(std::getenv(name), nullptr);
  }
  {
    HostSession session;
    // The order of the blocks matters: kAsInherited leaves the variable alone, so it is still set
    // from the block before.
    ASSERT_EQ(session.Load(MISBEHAVING_PLUGIN_PATH, AnimationClock::kAsInherited, &error), SessionFailure::kNone);
    EXPECT_NE(std::getenv(name), nullptr);
  }
  {
    HostSession session;
    ASSERT_EQ(session.Load(MISBEHAVING_PLUGIN_PATH, AnimationClock::kWallClock, &error), SessionFailure::kNone);
    EXPECT_EQ(std::getenv(name), nullptr);
  }
  // Nothing to do when the variable was unset at the start, since the kWallClock block has just
  // left it unset.
  if (saved) fxhost::SetEnvironment(name, saved->c_str());
}

}  // namespace
}  // namespace hosttest
