// The performance log inside the frame pipeline, on an injected clock and in
// temporary maker folders: the switch (FX_PERF, the "perf_on" marker), where
// the lines go, their format byte for byte, and that nothing happens when off.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FieldTestSupport.h"
#include "GLAllocationCounter.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "TestEffects.h"
#include "diagnostics/PerformanceLog.h"

namespace {

namespace fs = std::filesystem;
using field_test::SetParam;

double fakeNow = 0.0;
double FakeClock() { return fakeNow; }

class PerformanceLogTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    char pattern[] = "/tmp/perflogXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    for (const char* name : {"first", "second"}) {
      fs::create_directories(root / name);
      folders.push_back((root / name).string() + "/");
    }
    unsetenv("FX_PERF");
    perf_log::testing::ResetProcessState();
    perf_log::testing::SetMakerFolders(folders);
    perf_log::testing::SetClock(FakeClock);
    fakeNow = 1000.0;
  }
  void TearDown() override {
    unsetenv("FX_PERF");
    perf_log::testing::SetClock(nullptr);
    perf_log::testing::ResetProcessState();
    fs::remove_all(root);
    GLTest::TearDown();
  }

  // One frame whose render call starts at `begin` and ends at `end` on the
  // log's clock (the fake clock is read once at each end).
  void Frame(double begin, double end) {
    fakeNow = begin;
    // The clock reads `begin` at the start step and `end` at the end step.
    endTime = end;
    perf_log::testing::SetClock(+[]() {
      const double now = fakeNow;
      fakeNow = endTime;
      return now;
    });
    ASSERT_EQ(RenderFrame(*effect, *target, *input, begin), FF_SUCCESS);
    perf_log::testing::SetClock(FakeClock);
    fakeNow = end;
  }

  std::string Read(const std::string& path) const {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  void Start(int width, int height) {
    const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(width), static_cast<FFUInt32>(height)};
    effect = std::make_unique<TestEffect>(TestEffectConfig{});
    ASSERT_EQ(effect->InitGL(&viewport), FF_SUCCESS);
    target = std::make_unique<HostTarget>(width, height);
    input = std::make_unique<InputTexture>(width, height, ShadedDisc(width, height, 0.5f, 0.5f, 0.3f, DiscEdge::Hard));
  }
  void Stop() {
    effect->DeInitGL();
    input.reset();
    target.reset();
    effect.reset();
  }

  static double endTime;
  fs::path root;
  std::vector<std::string> folders;
  std::unique_ptr<TestEffect> effect;
  std::unique_ptr<HostTarget> target;
  std::unique_ptr<InputTexture> input;
};

double PerformanceLogTest::endTime = 0.0;

TEST_F(PerformanceLogTest, OffWithoutSwitchOrMarkerTouchesNothing) {
  Start(64, 36);
  Frame(1000.0, 1000.01);
  Frame(1000.02, 1000.03);
  gl_allocations::Start();
  for (int i = 0; i < 16; ++i) Frame(1003.0 + i, 1003.01 + i);  // 16 s: looks at the switch and frames between
  EXPECT_EQ(gl_allocations::Stop(), 0) << "no query object when off";
  EXPECT_FALSE(effect->LastFrame().perfLogging);
  Stop();
  for (const std::string& folder : folders) EXPECT_FALSE(fs::exists(folder + "perf.log")) << folder;
}

TEST_F(PerformanceLogTest, TheSwitchChoosesTheFolder) {
  const struct {
    const char* what;
    bool fxPerf;
    int markerIn;  // -1: no marker
    int logIn;     // -1: no log
  } cases[] = {
      {"FX_PERF alone: the first folder", true, -1, 0},
      {"a marker in the second folder wins over the first", false, 1, 1},
      {"the marker wins over FX_PERF's default", true, 1, 1},
      {"a marker in the first folder", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    perf_log::testing::ResetProcessState();
    perf_log::testing::SetMakerFolders(folders);
    for (const std::string& folder : folders) {
      fs::remove(folder + "perf.log");
      fs::remove(folder + "perf_on");
    }
    if (c.fxPerf) setenv("FX_PERF", "", 1);
    else unsetenv("FX_PERF");
    if (c.markerIn >= 0) std::ofstream(folders[c.markerIn] + "perf_on").put('\n');
    Start(64, 36);
    Frame(1000.0, 1000.01);
    EXPECT_TRUE(effect->LastFrame().perfLogging);
    Frame(1005.0, 1005.01);
    Stop();
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(fs::exists(folders[i] + "perf.log"), i == c.logIn) << folders[i];
  }
}

TEST_F(PerformanceLogTest, LinesAreWrittenInTheirFormatEveryFiveSeconds) {
  setenv("FX_PERF", "1", 1);
  Start(64, 36);
  SetParam(*effect, "Render_Scale", 3.0f);  // 50 %: the line still gives the live viewport
  const std::string log = folders[0] + "perf.log";
  const auto before = std::time(nullptr);
  // One frame ending after the window: no GPU sample collected yet.
  Frame(1000.0, 1005.5);
  glFinish();  // (the log itself never waits: it polls in later frames)
  // The next window: two frames, the GPU pairs of the frames before them collected.
  Frame(1006.0, 1006.004);
  glFinish();
  Frame(1010.5, 1010.51);
  Stop();
  const auto after = std::time(nullptr);

  const std::string text = Read(log);
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << text;
  ASSERT_EQ(text.back(), '\n');
  // No plugin information is registered in this test program: the name is blank.
  const std::string name(16, ' ');
  for (const std::string& line : lines) {
    ASSERT_GE(line.size(), 21u);
    std::tm stamp{};
    ASSERT_NE(strptime(line.substr(0, 19).c_str(), "%Y-%m-%d %H:%M:%S", &stamp), nullptr) << line;
    stamp.tm_isdst = -1;
    const std::time_t when = std::mktime(&stamp);
    EXPECT_GE(when, before - 1);
    EXPECT_LE(when, after + 1);
  }
  EXPECT_EQ(lines[0].substr(19),
            "  " + name + "     64x36    scale  50%    0.2 fps  gpu  -1.00 ms (max   0.00)  cpu 5500.00 ms (max 5500.00)");
  // Window from 1005.5 to 1010.51: two frames of 4 and 10 ms, and GPU samples
  // of the frames that ended at 1005.5 and 1006.004.
  const std::regex second(
      "  " + name + "     64x36    scale  50%    0\\.4 fps  gpu ( *\\d+\\.\\d\\d) ms \\(max ( *\\d+\\.\\d\\d)\\)"
      "  cpu  7\\.00 ms \\(max 10\\.00\\)");
  std::smatch match;
  const std::string secondRest = lines[1].substr(19);
  ASSERT_TRUE(std::regex_match(secondRest, match, second)) << lines[1];
  const double gpuMean = std::stod(match[1]), gpuMax = std::stod(match[2]);
  EXPECT_GT(gpuMean, 0.0);
  EXPECT_GE(gpuMax, gpuMean);
}

TEST_F(PerformanceLogTest, TheMarkerStartsAndStopsTheLogWithinSeconds) {
  Start(64, 36);
  const std::string marker = folders[1] + "perf_on";
  const struct {
    double time;
    bool markerPresent;
    bool logging;
  } frames[] = {
      {1000.0, false, false},
      {1001.0, true, false},   // the instance looks again 3 s after its last look
      {1003.1, true, true},
      {1004.0, false, true},   // removed; still on until the next look
      {1006.2, false, false},
      {1009.3, true, true},
  };
  for (const auto& f : frames) {
    if (f.markerPresent) std::ofstream(marker).put('\n');
    else fs::remove(marker);
    Frame(f.time, f.time + 0.01);
    EXPECT_EQ(effect->LastFrame().perfLogging, f.logging) << "at " << f.time;
  }
  Stop();
}

}  // namespace
