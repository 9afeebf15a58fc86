// The frame driver as a host: it hands the plugin a clean GL state on every
// call and notices each way a plugin can fail to hand it back. A small test
// plugin commits one fault on request.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "HostRenderFixture.h"
#include "host/FrameDriver.h"
#include "host/GLState.h"

namespace hosttest {
namespace {

// The premultiplied colour the test plugin fills the framebuffer with.
const Rgba8 kTestPluginColour{68, 34, 170, 170};

class HostFrameDriver : public HostRenderTest {
 protected:
  std::string PluginPath() const override { return MISBEHAVING_PLUGIN_PATH; }
  void SetUp() override {
    HostRenderTest::SetUp();
    if (HasFatalFailure()) return;
    Start(48, 32);
    SetInput(Uniform(48, 32, {10, 20, 30, 255}));
  }
};

TEST_F(HostFrameDriver, CleanFramesReachTheHostFramebuffer) {
  driver->SetClearColour(1.0f, 0.0f, 1.0f, 0.5f);
  for (double t : {0.0, 0.5, 1.0}) {
    const Image out = Render(t);
    EXPECT_TRUE(PixelsMatch(out, [](unsigned, unsigned) { return kTestPluginColour; }, 0)) << "t = " << t;
  }
  Set("Output Level=0.5");  // by display name
  EXPECT_TRUE(PixelsMatch(Render(1.5), [](unsigned, unsigned) { return Rgba8{34, 17, 85, 85}; }, 1));
}

TEST_F(HostFrameDriver, HandsOverTheHostState) {
  // The state the driver sets up before each call is the one hosts promise.
  const int viewport[4] = {0, 0, 48, 32};
  fxhost::HandOverHostState(driver->HostFramebuffer(), viewport);
  const auto violations =
      fxhost::HandOverStateViolations(fxhost::GLState::Capture(), driver->HostFramebuffer(), viewport);
  EXPECT_TRUE(violations.empty()) << violations.front();
  // And a dirty state is seen as one.
  glEnable(GL_BLEND);
  glActiveTexture(GL_TEXTURE1);
  const auto dirty = fxhost::HandOverStateViolations(fxhost::GLState::Capture(), driver->HostFramebuffer(), viewport);
  EXPECT_EQ(dirty.size(), 2u);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_BLEND);
}

// Whatever fxhost itself left behind, the plugin gets the clean state: the
// test plugin's fill obeys the colour mask and the scissor, so any of them
// left on would show in the frame.
TEST_F(HostFrameDriver, CleansUpBeforeEveryCall) {
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glEnable(GL_BLEND);
  glViewport(0, 0, 3, 3);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_TRUE(PixelsMatch(Render(0.0), [](unsigned, unsigned) { return kTestPluginColour; }, 0));
  glDisable(GL_SCISSOR_TEST);
}

struct FaultCase {
  const char* fault;    // the test plugin's element name
  const char* message;  // what the driver's error must name
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.fault; }

std::string FaultName(const ::testing::TestParamInfo<FaultCase>& info) {
  std::string name = info.param.fault;
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  return name;
}

class HostFrameDriverFault : public HostFrameDriver, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HostFrameDriverFault, IsReportedAfterProcess) {
  const FaultCase& c = GetParam();
  Set(std::string("Fault=") + c.fault);
  Image out;
  std::string error;
  std::optional<ExpectGLMessages> provoked;
  if (c.fault == std::string("GL Error"))
    provoked.emplace(GL_DEBUG_TYPE_ERROR, "the plugin's glEnable(0x1234)", "glEnable");
  EXPECT_FALSE(driver->RenderFrame(fxhost::FrameClock::At(0.0), out, &error));
  EXPECT_NE(error.find("process (code 17)"), std::string::npos) << error;
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(, HostFrameDriverFault,
                         ::testing::Values(FaultCase{"Blend", "GL_BLEND: was 0, now 1"},
                                           FaultCase{"Texture", "2D texture on unit 3"},
                                           FaultCase{"Active Unit", "active texture unit: was 0, now 2"},
                                           FaultCase{"Viewport", "viewport width: was 48, now 1"},
                                           FaultCase{"Framebuffer", "draw framebuffer"},
                                           FaultCase{"Colour Mask", "colour mask g: was 1, now 0"},
                                           FaultCase{"GL Error", "GL error 0x0500"}),
                         FaultName);

TEST_F(HostFrameDriver, ProcessFailureIsAnErrorOfThatFrame) {
  Set("Fault=Fail Frame 3");
  Image out;
  std::string error;
  for (int frame = 1; frame <= 4; ++frame) {
    const bool rendered = driver->RenderFrame(fxhost::FrameClock::At(frame / 24.0), out, &error);
    EXPECT_EQ(rendered, frame != 3) << "frame " << frame << ": " << error;
  }
  EXPECT_NE(error.find("FF_FAIL"), std::string::npos) << error;
}

TEST_F(HostFrameDriver, RefusesUnknownParametersAndBadValues) {
  std::string error;
  EXPECT_FALSE(driver->Set("Nope=1", &error));
  EXPECT_NE(error.find("unknown parameter 'Nope'"), std::string::npos) << error;
  EXPECT_FALSE(driver->Set("Fault=Explode", &error));
  EXPECT_NE(error.find("Fail Frame 3"), std::string::npos) << "the message lists the elements: " << error;
  EXPECT_FALSE(driver->Set("Output_Level=2", &error));
  EXPECT_NE(error.find("outside its range 0..1"), std::string::npos) << error;
}

// The bar phase a host sends: four beats to the bar.
TEST(HostFrameClock, BarPhaseRunsFourBeatsToTheBar) {
  struct Case {
    double time;
    float bpm;
    float phase;
  };
  const Case cases[] = {{0.0, 120.0f, 0.0f},  {0.5, 120.0f, 0.25f}, {1.0, 120.0f, 0.5f}, {2.0, 120.0f, 0.0f},
                        {2.5, 120.0f, 0.25f}, {1.0, 60.0f, 0.25f},  {3.0, 90.0f, 0.125f}, {10.0, 174.0f, 0.25f}};
  for (const Case& c : cases) {
    const fxhost::FrameClock clock = fxhost::FrameClock::At(c.time, c.bpm);
    EXPECT_EQ(clock.time, c.time);
    EXPECT_EQ(clock.bpm, c.bpm);
    EXPECT_NEAR(clock.barPhase, c.phase, 1e-5f) << "t = " << c.time << ", bpm = " << c.bpm;
    EXPECT_GE(clock.barPhase, 0.0f);
    EXPECT_LT(clock.barPhase, 1.0f);
  }
}

}  // namespace
}  // namespace hosttest
