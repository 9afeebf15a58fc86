// fxhost info and render as a user runs them: the built executable, its
// default plugin (the one next to it), the files it writes, clear failures
// for files that are no plugin and requests it cannot carry out, and the
// exit statuses that tell them apart.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BloomvaleVersion.h"
#include "ExpectedParams.h"
#include "HostCliSupport.h"
#include "HostRenderFixture.h"

namespace hosttest {
namespace {

// With no path given, info picks the default plugin by itself. What it prints is compared with the
// table in ExpectedParams.h, so a parameter that is added, renamed, moved or regrouped must be
// changed there too, along with the literal count of 24 below.
TEST(HostCli, InfoOfTheDefaultPlugin) {
  const RunResult run = RunFxhost("info");
  ASSERT_EQ(run.status, 0) << run.Both();
  // The plugin's version is the project's major and minor (1.1 for 1.1.0).
  const std::string version = "version +" + std::to_string(BLOOMVALE_VERSION_MAJOR) + "\\." +
                              std::to_string(BLOOMVALE_VERSION_MINOR);
  // Each entry is a regular expression for one whole line: " +" takes up the column padding, and
  // the dots and parentheses that are meant literally are escaped. The version is built from the
  // project's macros so that a release does not break the test.
  const std::string identity[] = {"id +ZXBV", "name +Zel Bloomvale", "API version +2\\.1", version,
                                  "type +effect \\(0\\)", "description +\"\"", "about +\"\"",
                                  "24 parameters"};
  for (const std::string& line : identity) EXPECT_TRUE(HasLine(run.Both(), line)) << line << "\n" << run.Both();

  const auto& params = BloomvaleParams();
  for (size_t i = 0; i < params.size(); ++i) {
    const ExpectedParam& p = params[i];
    // Only an option has a default whose text is compared, and its default value serves as the
    // index into its elements. For the other parameters the text stays empty, so the ".*" at the
    // end of the row accepts whatever value is printed.
    const std::string defaultText = p.type == kOption ? p.elements[static_cast<size_t>(p.defaultValue)] : "";
    // The columns are index, name, display name, group, shown, kind and default, in that order.
    // The names pass through Escaped because they are data, not patterns. For index 1 the row
    // starts with Flower_Size and goes on with its display name, then Flowers, yes and standard.
    const std::string row = " *" + std::to_string(i) + " +" + Escaped(p.name) + " +" + Escaped(p.displayName) +
                            " +" + BloomvaleGroups()[i].second + " +" + (ShownByDefault(p.name) ? "yes" : "no") +
                            " +" + (p.type == kOption ? "option" : "standard") + " .*" + Escaped(defaultText);
    EXPECT_TRUE(HasLine(run.Both(), row)) << "no row for " << p.name << "\n" << run.Both();
  }
  // This notice belongs to the run without GL, tested next; here it would mean that the display
  // names were not obtained.
  EXPECT_EQ(run.Both().find("display names not shown"), std::string::npos) << run.Both();
}

// Without GL the display name column holds a "-" for each row checked here, and a separate line
// says that the names are left out. The other columns must still be filled, including whether the
// parameter is shown. This run names the plugin explicitly, which covers the other way of choosing
// it.
TEST(HostCli, InfoWithoutGLLeavesDisplayNamesOut) {
  const RunResult run = RunFxhost("info --no-gl " + Quote(BLOOMVALE_PLUGIN_PATH));
  ASSERT_EQ(run.status, 0) << run.Both();
  EXPECT_TRUE(HasLine(run.Both(), " *1 +Flower_Size +- +Flowers +yes +standard .*")) << run.Both();
  EXPECT_TRUE(HasLine(run.Both(), " *22 +Luma_Key +- +Performer +no +standard .*")) << "the defaults' panel\n"
                                                                                     << run.Both();
  EXPECT_TRUE(HasLine(run.Both(), "display names not shown: .*")) << run.Both();
}

// Three different failures share status 3: a path that does not exist, a file that is no library,
// and a real library that lacks the entry point. The last one does load, so its message differs.
// In each case the message must also name the path that was asked for.
TEST(HostCli, InfoRefusesWhatIsNoPlugin) {
  const std::string text = ::testing::TempDir() + "host_cli_not_a_library.so";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // fxhost opens the file.
  std::ofstream(text) << "not a library\n";
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {"/nonexistent/dir/libnothing.so", "cannot load plugin"},
      {text, "cannot load plugin"},
      {GLEW_LIBRARY_PATH, "exports no plugMain"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunFxhost("info " + Quote(c.path));
    EXPECT_EQ(run.status, 3) << c.path << "\n" << run.Both();
    EXPECT_NE(run.Both().find(c.message), std::string::npos) << c.path << "\n" << run.Both();
    EXPECT_NE(run.Both().find(c.path), std::string::npos) << "the message names no file\n" << run.Both();
  }
  std::remove(text.c_str());
}


// fxhost render as a user runs it.

namespace fs = std::filesystem;

// An output path without a file name pattern is taken as a directory, which fxhost has to create,
// since ScratchDirectory only hands out a path. The frames in it are numbered from 1 with four
// digits.
TEST(HostCliRender, WritesNumberedFramesOfThePerformer) {
  const std::string out = ScratchDirectory("render_frames");
  const RunResult run = RunFxhost("render --size 64x48 --frames 3 --fps 12 -o " + Quote(out));
  ASSERT_EQ(run.status, 0) << run.Both();
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"frame_0001.png", "frame_0002.png", "frame_0003.png"}));
  for (const std::string& name : FilesIn(out)) {
    Image frame;
    std::string error;
    ASSERT_TRUE(fxhost::ReadPng(out + "/" + name, frame, &error)) << error;
    EXPECT_EQ(frame.width, 64u);
    EXPECT_EQ(frame.height, 48u);
    // The performer, graded: some of the picture covered, the border clear.
    const size_t covered = CountPixels(frame, [](unsigned, unsigned, Rgba8 c) { return c.a > 0; });
    EXPECT_GT(covered, 64u * 48u / 50) << name;
    EXPECT_LT(covered, 64u * 48u / 2) << name;
    EXPECT_TRUE(ValidPremultiplied(frame, 1)) << name;
  }
  EXPECT_NE(run.Both().find("wrote 3 frames"), std::string::npos) << run.Both();
  fs::remove_all(out);
}

// Debris through a real host's calls: fxhost checks after every call that the
// plugin handed back the GL state it was given, and fails loudly if not.
TEST(HostCliRender, DebrisFramesKeepTheHostsStateAndValidColour) {
  const std::string out = ScratchDirectory("render_debris");
  // Single quotes keep a NAME=VALUE with a space in it together as one shell word. The run is 24
  // frames long and starts at 1.
  const RunResult run = RunFxhost("render --size 96x54 --start 1 --frames 24 --set 'Material=Leaf Paper' "
                                  "--set Debris=1 --set 'Render Scale=50%' -o " + Quote(out));
  ASSERT_EQ(run.status, 0) << run.Both();
  // The count is asserted before the loop, because a loop over an empty directory would check
  // nothing and pass.
  ASSERT_EQ(FilesIn(out).size(), 24u);
  for (const std::string& name : FilesIn(out)) {
    Image frame;
    std::string error;
    ASSERT_TRUE(fxhost::ReadPng(out + "/" + name, frame, &error)) << error;
    EXPECT_TRUE(ValidPremultiplied(frame, 1)) << name;
  }
  fs::remove_all(out);
}

// The same frame times give the same frames: the animation follows the frame
// times, not the wall clock.
TEST(HostCliRender, IsRepeatable) {
  // Two separate processes render into two directories, so nothing can carry over from one run to
  // the other but the arguments, which are the same.
  const std::string first = ScratchDirectory("render_repeat_a"), second = ScratchDirectory("render_repeat_b");
  const std::string arguments = "render --size 64x48 --frames 2 --start 2.5 --fps 10 -o ";
  ASSERT_EQ(RunFxhost(arguments + Quote(first)).status, 0);
  ASSERT_EQ(RunFxhost(arguments + Quote(second)).status, 0);
  for (const char* name : {"frame_0001.png", "frame_0002.png"}) {
    Image a, b;
    ASSERT_TRUE(fxhost::ReadPng(first + "/" + name, a, nullptr));
    ASSERT_TRUE(fxhost::ReadPng(second + "/" + name, b, nullptr));
    EXPECT_TRUE(PixelsMatch(a, b, 0)) << name;
  }
  fs::remove_all(first);
  fs::remove_all(second);
}

// FX_PASS_TIMES (any value, also empty) set as the plugin loads: one line of
// per-pass means on stderr after every 30th frame, nothing without it.
TEST(HostCliRender, PrintsPassTimesEveryThirtyFramesWhenAsked) {
  const std::string out = ScratchDirectory("render_pass_times");
  // The expression fixes the order of the passes and the three decimals of each figure. Groups 2
  // and 3 are the fields and main passes, whose times must be above zero below; the passes outside
  // the groups are checked for their form only.
  const std::regex line("passes ms: stab ([0-9]+\\.[0-9]{3}) person [0-9]+\\.[0-9]{3} fields ([0-9]+\\.[0-9]{3}) "
                        "hist [0-9]+\\.[0-9]{3} "
                        "pre [0-9]+\\.[0-9]{3} state [0-9]+\\.[0-9]{3} main ([0-9]+\\.[0-9]{3}) "
                        "blit [0-9]+\\.[0-9]{3} debris [0-9]+\\.[0-9]{3}");
  // 61 frames give a line after frame 30 and another after frame 60, hence 2; 29 frames stop just
  // short of the first line. The first case sets the variable to an empty value, which must count
  // as set, while the last leaves it out of the command.
  const struct {
    const char* environment;
    int frames;
    size_t lines;
  } cases[] = {{"FX_PASS_TIMES= ", 61, 2}, {"FX_PASS_TIMES=1 ", 29, 0}, {"", 61, 0}};
  for (const auto& c : cases) {
    const RunResult run =
        RunFxhost("render --size 32x18 --frames " + std::to_string(c.frames) + " -o " + Quote(out), c.environment);
    ASSERT_EQ(run.status, 0) << run.Both();
    size_t lines = 0;
    // Only stderr is searched, which works because RunFxhost keeps the two streams apart.
    std::istringstream err(run.err);
    for (std::string text; std::getline(err, text);) {
      // rfind with position 0 is a test for the prefix. Other messages on stderr are passed over,
      // but a line that starts like a pass line must then match the whole expression.
      if (text.rfind("passes ms", 0) != 0) continue;
      ++lines;
      std::smatch match;
      ASSERT_TRUE(std::regex_match(text, match, line)) << text;
      EXPECT_GT(std::stod(match[2].str()), 0.0) << "the fields took no time: " << text;
      EXPECT_GT(std::stod(match[3].str()), 0.0) << "the main pass took no time: " << text;
    }
    EXPECT_EQ(lines, c.lines) << "'" << c.environment << "' " << c.frames << " frames\n" << run.err;
    // The cases share one output path, so each starts again from a path that does not exist.
    fs::remove_all(out);
  }
}

TEST(HostCliRender, InRealTimeWithTheMarkerLeavesAPerformanceLog) {
  // A user's documents folder with the marker in ZelFX; FX_PERF unset. Six
  // seconds of frames at 30 fps: one line after the first five.
  const std::string root = ScratchDirectory("render_perf_log");
  // The folder has to exist first: opening an ofstream creates the file but not the directories
  // above it.
  fs::create_directories(root + "/docs/ZelFX");
  std::ofstream(root + "/docs/ZelFX/perf_on").put('\n');
  // The clock runs around the whole process. 6 seconds at 30 fps are 180 frames, and the last is
  // due 179 / 30 = 5.97 seconds after the first, so a paced run cannot take less than the 5.9
  // demanded below. Starting up only adds to the time.
  const auto started = std::chrono::steady_clock::now();
  // env -u drops an FX_PERF that the shell running the tests may have set, so that the marker file
  // alone turns the log on. The documents folder is redirected to the scratch path, which keeps
  // the test away from the user's own.
  const RunResult run = RunFxhost("render --size 96x54 --fps 30 --duration 6 --real-time --set Render_Scale=50% -o " +
                                      Quote(root + "/frame_%03d.png"),
                                  "env -u FX_PERF XDG_DOCUMENTS_DIR=" + Quote(root + "/docs") + " ");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(run.status, 0) << run.Both();
  EXPECT_GE(seconds, 5.9) << "the frames came faster than real time";
  std::ifstream file(root + "/docs/ZelFX/perf.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // One line per 5 seconds (more when a loaded machine stretches the render):
  // the live viewport's size, not the scaled one; the plugin's name padded to 16.
  const std::regex line(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Zel Bloomvale        96x54    scale  50%  ( *\d+\.\d) fps  )"
      R"(gpu ( *\d+\.\d\d) ms \(max ( *\d+\.\d\d)\)  cpu ( *\d+\.\d\d) ms \(max ( *\d+\.\d\d)\))");
  std::istringstream lines(log);
  int count = 0;
  // The count goes up in the loop header, after the body has accepted the line, so it holds the
  // number of well-formed lines.
  for (std::string text; std::getline(lines, text); ++count) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << "'" << text << "'";
    // The groups are the frame rate, then the GPU time and its maximum, then the CPU time and its
    // maximum. Half a frame above 30 is allowed for timing and rounding, and the lower bound is
    // low so that a slow machine still passes. A maximum can never lie below the figure it belongs
    // to.
    EXPECT_GT(std::stod(match[1]), 0.5);
    EXPECT_LE(std::stod(match[1]), 30.5);
    EXPECT_GT(std::stod(match[2]), 0.0) << "no GPU time";
    EXPECT_GE(std::stod(match[3]), std::stod(match[2]));
    EXPECT_GT(std::stod(match[4]), 0.0) << "no CPU time";
    EXPECT_GE(std::stod(match[5]), std::stod(match[4]));
  }
  EXPECT_GE(count, 1) << "no line in '" << log << "'";
  // A line stands for at least five seconds, so the measured time limits how many there may be: a
  // run of 6.4 seconds allows one (6.4 / 5 = 1.28), and two need at least 10 seconds.
  EXPECT_LE(static_cast<double>(count), seconds / 5.0);
  EXPECT_EQ(log.back(), '\n');
  fs::remove_all(root);
}

TEST(HostCliRender, FollowsAPatternAndSetsParametersByAnyName) {
  const std::string out = ScratchDirectory("render_pattern");
  // The folder in the pattern does not exist yet, so fxhost must create it before it writes
  // shot_001.png.
  const std::string pattern = out + "/shot_%03d.png";
  // Full frame, grade only: every pixel is the palette colour of the picture
  // under it, so nothing of the performer's transparency survives.
  const RunResult run = RunFxhost("render " + Quote(BLOOMVALE_PLUGIN_PATH) +
                                  " --size 40x30 --frames 2 --set 'scope=full frame' --set 'Petal Speed=0' "
                                  "--set Edge_Width=0 --set Palette=2 -o " + Quote(pattern));
  ASSERT_EQ(run.status, 0) << run.Both();
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"shot_001.png", "shot_002.png"}));
  Image frame;
  ASSERT_TRUE(fxhost::ReadPng(out + "/shot_002.png", frame, nullptr));
  EXPECT_EQ(CountPixels(frame, [](unsigned, unsigned, Rgba8 c) { return c.a != 255; }), 0u);
  // The Ice palette's darkest stop, where the picture is empty (its corner).
  const Rgba8 corner = frame.At(0, 0);
  EXPECT_NEAR(corner.r, 0x00, 1);
  EXPECT_NEAR(corner.g, 0x06, 1);
  EXPECT_NEAR(corner.b, 0x0f, 1);
  fs::remove_all(out);
}

// Dividing by alpha undoes the premultiplication: 68 * 255 / 170 = 102, 34 * 255 / 170 = 51 and
// 170 * 255 / 170 = 255. At level 0.5 the plugin's pixel is (34, 17, 85, 85), which gives the same
// straight colour at alpha 85. A file written without the division would hold 34, 17 and 85
// instead.
TEST(HostCliRender, WritesStraightAlphaPngs) {
  // The test plugin fills the frame with premultiplied (68, 34, 170, 170),
  // times its Output Level: straight (102, 51, 255) at alpha 170, or 85 at 0.5.
  const std::string out = ScratchDirectory("render_straight");
  const RunResult run = RunFxhost("render " + Quote(MISBEHAVING_PLUGIN_PATH) +
                                  " --size 8x4 --frames 1 --set 'output level=0.5' -o " + Quote(out + "/one.png"));
  ASSERT_EQ(run.status, 0) << run.Both();
  int w = 0, h = 0, channels = 0;
  // The file is decoded with stb directly, not with fxhost's own reader, so the comparison sees
  // the values as stored. The final 4 asks for four channels whatever the file holds, which the 4
  // * i indexing below relies on.
  stbi_uc* raw = stbi_load((out + "/one.png").c_str(), &w, &h, &channels, 4);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  size_t wrong = 0;
  // Wrong pixels are counted and reported once after the loop, instead of one failure for each
  // pixel.
  for (int i = 0; i < w * h; ++i) {
    const Rgba8 c{raw[4 * i], raw[4 * i + 1], raw[4 * i + 2], raw[4 * i + 3]};
    wrong += c == Rgba8{102, 51, 255, 85} ? 0 : 1;
  }
  stbi_image_free(raw);
  EXPECT_EQ(wrong, 0u);
  fs::remove_all(out);
}

// Listing needs no output path. The rows are laid out as in info, and with 24 parameters counted
// from 0 the last one has index 23; the number in parentheses after "option" is 11 for it.
TEST(HostCliRender, ListsTheParameters) {
  const RunResult run = RunFxhost("render --list");
  ASSERT_EQ(run.status, 0) << run.Both();
  EXPECT_TRUE(HasLine(run.Both(), "24 parameters")) << run.Both();
  EXPECT_TRUE(HasLine(run.Both(), " *23 +Render_Scale +Render Scale +Output +yes +option \\(11\\) .*Auto")) << run.Both();
}

// Anything wrong with the request: a message, a failure status, and no files.
TEST(HostCliRender, RefusesBadRequestsAndWritesNothing) {
  // ScratchDirectory creates nothing, so the path exists later only if fxhost made it. That is
  // what lets the checks below show that a request is refused before any output is prepared.
  const std::string out = ScratchDirectory("render_refused");
  const struct {
    std::string arguments;
    const char* message;
  } cases[] = {
      {"--set Nope=1", "unknown parameter 'Nope'"},
      {"--set Flower_Size=big", "not a number"},
      {"--set Flower_Size=9", "outside its range"},
      {"--set Palette=Teal", "option parameter 'Palette'"},
      {"--set Grade", "is not NAME=VALUE"},
      {"--set Grade=0.5 --set Scope=Nowhere", "option parameter 'Scope'"},
      {"--size 64", "WxH"},
      {"--size 0x10", "WxH"},
      {"--frames 0", "frames"},
      {"--hardware-size 32x32", "smaller than the picture"},
  };
  // Each is a usage error (status 2).
  for (const auto& c : cases) {
    // Each case is added to a request that already has a size, a frame count and an output. The
    // hardware size of 32x32 is wrong only in relation to that 64x48 picture. In the case with two
    // --set options the first is valid, and must not get the second one through.
    const RunResult run = RunFxhost("render --size 64x48 --frames 2 " + c.arguments + " -o " + Quote(out));
    EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.Both();
    EXPECT_NE(run.Both().find(c.message), std::string::npos) << c.arguments << "\n" << run.Both();
    EXPECT_FALSE(fs::exists(out)) << c.arguments << " wrote " << out;
  }
  const RunResult noOutput = RunFxhost("render --frames 1");
  EXPECT_EQ(noOutput.status, 2);
  EXPECT_NE(noOutput.Both().find("no output given"), std::string::npos) << noOutput.Both();
  // A %s cannot take a frame number, so this is refused as a usage error and not used as a file
  // name.
  const RunResult badPattern = RunFxhost("render --frames 1 -o " + Quote(out + "/x_%s.png"));
  EXPECT_EQ(badPattern.status, 2);
  EXPECT_FALSE(fs::exists(out));
}

// The status separates the two kinds of failure: 3 when the plugin cannot be used at all, 1 when
// it loads but a frame goes wrong. The messages must also say which frame it was, counted from 1,
// and what it did.
TEST(HostCliRender, FailsLoudlyWhenItCannotRender) {
  const std::string out = ScratchDirectory("render_broken");
  const struct {
    std::string plugin;
    std::string arguments;
    std::vector<const char*> messages;
    int status;  // 3: the plugin; 1: a frame
  } cases[] = {
      {"/nonexistent/libnothing.so", "", {"cannot load plugin", "/nonexistent/libnothing.so"}, 3},
      {MISBEHAVING_PLUGIN_PATH, "--set Fault=Blend", {"frame 1 of 4", "changed the host's GL state", "GL_BLEND"}, 1},
      {MISBEHAVING_PLUGIN_PATH, "--set Fault=Viewport", {"frame 1 of 4", "viewport width: was 32, now 1"}, 1},
      {MISBEHAVING_PLUGIN_PATH, "--set 'Fault=Fail Frame 3'", {"frame 3 of 4", "returned FF_FAIL"}, 1},
  };
  // The viewport case depends on the size given here: the host's width is 32, so the message has
  // to read "was 32, now 1".
  for (const auto& c : cases) {
    const RunResult run =
        RunFxhost("render " + Quote(c.plugin) + " --size 32x16 --frames 4 " + c.arguments + " -o " + Quote(out));
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.Both();
    for (const char* message : c.messages)
      EXPECT_NE(run.Both().find(message), std::string::npos) << message << "\n" << run.Both();
    std::error_code ignored;
    // A run that fails at frame 3 may already have written frames 1 and 2. They are cleared away
    // because the checks after the loop expect the path not to exist.
    fs::remove_all(out, ignored);
  }
  // No GL: an EGL vendor list that names nothing.
  const RunResult noGL =
      RunFxhost("render --frames 1 -o " + Quote(out), "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json ");
  EXPECT_EQ(noGL.status, 1) << noGL.Both();
  EXPECT_NE(noGL.Both().find("cannot create the OpenGL 4.1 core context"), std::string::npos) << noGL.Both();
  EXPECT_FALSE(fs::exists(out));
#ifdef BROKEN_EFFECT_PLUGIN_PATH
  // This plugin fails when it is instantiated. That still counts as a plugin that cannot be used,
  // so the status is 3 and not the 1 of a failed frame.
  const RunResult broken = RunFxhost("render " + Quote(BROKEN_EFFECT_PLUGIN_PATH) + " --frames 1 -o " + Quote(out));
  EXPECT_EQ(broken.status, 3) << broken.Both();
  EXPECT_NE(broken.Both().find("refused to instantiate"), std::string::npos) << broken.Both();
  EXPECT_FALSE(fs::exists(out));
#endif
}

// The exit status table: docs/fxhost.md documents it, --help prints it, and
// every status in it comes out of a real run for the reason it names.

// The rows "| N | meaning |" of the table under docs/fxhost.md's "Exit status"
// heading, and the lines "  N  meaning" under --help's "Exit status:".
std::map<int, std::string> DocumentedExitStatuses() {
  // If the document cannot be opened the loop does not run and the map stays empty, which the
  // caller then reports as a table that differs.
  std::ifstream file(BLOOMVALE_FXHOST_DOC_PATH);
  std::map<int, std::string> rows;
  bool inSection = false;
  // The first cell must be a number, with or without backticks, so the table's heading and its
  // rule of dashes do not match. The [^ ] at the end of the second group keeps the padding before
  // the closing bar out of the meaning.
  const std::regex row(R"(\| *`?([0-9]+)`? *\| *(.*[^ ]) *\| *)");
  for (std::string line; std::getline(file, line);) {
    // Each line starting with "#" decides anew, so the next heading of whatever level ends the
    // section and numbered tables elsewhere are not picked up.
    if (line.rfind("#", 0) == 0) inSection = line.find("Exit status") != std::string::npos;
    std::smatch match;
    if (inSection && std::regex_match(line, match, row)) rows[std::stoi(match[1])] = match[2];
  }
  return rows;
}

// Reads from the heading to the end of the help text and keeps the lines made of two spaces, a
// number, two spaces and a meaning; the heading itself does not match. Help without the heading
// gives an empty map.
std::map<int, std::string> HelpExitStatuses(const std::string& help) {
  std::map<int, std::string> rows;
  const size_t start = help.find("Exit status:\n");
  if (start == std::string::npos) return rows;
  std::istringstream lines(help.substr(start));
  const std::regex row(R"(  ([0-9]+)  (.+))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, row)) rows[std::stoi(match[1])] = match[2];
  }
  return rows;
}

TEST(HostCli, ExitStatusesFollowTheDocumentedTable) {
  const std::string dir = ScratchDirectory("exit_status");
  // An existing directory with nothing in it serves as the whole PATH in the ffmpeg case, so the
  // lookup must fail even where ffmpeg is installed.
  fs::create_directories(dir + "/emptybin");
  // These stand for the faults to provoke: `file` is a plain file used where a directory is
  // needed, and `text` has a picture's extension but no picture inside. The other missing names
  // are never created.
  const std::string file = dir + "/somefile.txt", text = dir + "/text.png", out = dir + "/out";
  std::ofstream(file) << "a file, not a directory\n";
  std::ofstream(text) << "not a picture\n";
  const std::string render = "render --size 32x16 --frames 2 ";
  const std::string sheet = "sheet --size 32x18 --warmup 0 --values Ice ";
  const std::string misbehaving = Quote(MISBEHAVING_PLUGIN_PATH);
  // Together the cases have to produce every status in the tables, since the set of statuses seen
  // is compared with them at the end. A new status therefore needs a case here as well as a row in
  // the document and in the help.
  const struct {
    const char* name;
    std::string arguments, environment;
    int status;
    std::vector<std::string> words;  // in stderr
  } cases[] = {
      {"version", "--version", "", 0, {}},
      {"help", "--help", "", 0, {}},
      {"info", "info --no-gl", "", 0, {}},
      {"render", render + "-o " + Quote(out), "", 0, {}},
      {"no GL context", render + "-o " + Quote(out), "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json ", 1,
       {"cannot create the OpenGL 4.1 core context"}},
      {"a frame breaks the GL state", "render " + misbehaving + " --size 32x16 --frames 2 --set Fault=Blend -o " +
       Quote(out), "", 1, {"frame 1 of 2", "GL_BLEND"}},
      {"a frame fails", "render " + misbehaving + " --size 32x16 --frames 4 --set 'Fault=Fail Frame 3' -o " +
       Quote(out), "", 1, {"frame 3 of 4", "FF_FAIL"}},
      {"a sheet's frame fails", "sheet " + misbehaving + " --size 16x8 --warmup 0 --vary Fault --values Blend -o " +
       Quote(dir + "/sheet.png"), "", 1, {"GL_BLEND"}},
      {"no command", "", "", 2, {"A subcommand is required"}},
      {"unknown command", "draw", "", 2, {"subcommand"}},
      {"unknown option", render + "--nope -o " + Quote(out), "", 2, {"--nope"}},
      {"malformed size", "render --size 64 -o " + Quote(out), "", 2, {"WxH"}},
      {"conflicting options", render + "--duration 1 -o " + Quote(out), "", 2, {"excludes"}},
      {"no output", render, "", 2, {"no output given"}},
      {"output fxhost cannot write", render + "-o " + Quote(dir + "/out.avi"), "", 2, {".mp4 or a .mov"}},
      {"unknown parameter", render + "--set Nope=1 -o " + Quote(out), "", 2, {"unknown parameter 'Nope'"}},
      {"value out of range", "sheet --size 32x18 --warmup 0 --vary Flower_Size --values 9 -o " +
       Quote(dir + "/sheet.png"), "", 2, {"outside its range"}},
      {"bench option out of range", "bench --frames 0", "", 2, {"frames"}},
      {"no plugin file", "info /nonexistent/libnothing.so", "", 3, {"cannot load plugin"}},
      {"no plugMain", "info " + Quote(GLEW_LIBRARY_PATH), "", 3, {"exports no plugMain"}},
      {"no baseline file", "bench --baseline /nonexistent/libnothing.so --size 16x8 --frames 1", "", 3,
       {"baseline", "cannot load plugin"}},
#ifdef BROKEN_EFFECT_PLUGIN_PATH
      {"the plugin refuses to instantiate", "render " + Quote(BROKEN_EFFECT_PLUGIN_PATH) + " --frames 1 -o " +
       Quote(out), "", 3, {"refused to instantiate"}},
#endif
      {"no input file", render + "-i " + Quote(dir + "/missing.png") + " -o " + Quote(out), "", 4,
       {"cannot read input", "missing.png"}},
      {"input is no picture", render + "-i " + Quote(text) + " -o " + Quote(out), "", 4, {"cannot read input"}},
      {"no sequence frames", render + "-i " + Quote(dir + "/none_%04d.png") + " -o " + Quote(out), "", 4,
       {"cannot read input"}},
      {"sheet input missing", sheet + "--input " + Quote(dir + "/missing.png") + " -o " + Quote(dir + "/s.png"), "",
       4, {"cannot read"}},
      {"frames under a file", render + "-o " + Quote(file + "/out"), "", 5, {"Not a directory"}},
      {"picture under a file", "render --size 32x16 --frames 1 -o " + Quote(file + "/out.png"), "", 5,
       {"cannot write '" + file + "/out.png': Not a directory"}},
      {"sheet under a file", sheet + "-o " + Quote(file + "/sheet.png"), "", 5, {"Not a directory"}},
      {"no ffmpeg to encode", render + "-o " + Quote(dir + "/out.mp4"), "PATH=" + Quote(dir + "/emptybin") + " ", 5,
       {"ffmpeg is not on PATH"}},
  };
  std::set<int> seen;
  for (const auto& c : cases) {
    // The table is one loop, so the trace is what names the case in a failure message.
    SCOPED_TRACE(c.name);
    const RunResult run = RunFxhost(c.arguments, c.environment);
    EXPECT_EQ(run.status, c.status) << run.Both();
    for (const std::string& word : c.words)
      EXPECT_NE(run.err.find(word), std::string::npos) << word << "\n" << run.Both();
    // The actual status goes in, not the expected one, so the tables are measured against what
    // fxhost did.
    seen.insert(run.status);
    std::error_code ignored;
    fs::remove_all(out, ignored);
  }

  // Every documented status was produced above, and the two tables agree.
  const RunResult help = RunFxhost("--help");
  // Only the numbers of the two tables are compared with those seen; the wording of a meaning may
  // differ between the help and the document.
  const std::map<int, std::string> listed = HelpExitStatuses(help.out), documented = DocumentedExitStatuses();
  std::set<int> listedCodes, documentedCodes;
  for (const auto& row : listed) listedCodes.insert(row.first);
  for (const auto& row : documented) documentedCodes.insert(row.first);
  EXPECT_EQ(listedCodes, seen) << help.out;
  EXPECT_EQ(documentedCodes, seen) << "docs/fxhost.md's exit status table differs from what fxhost does";
  // Each subcommand's help shows the table too.
  for (const char* command : {"info", "render", "sheet", "bench"})
    EXPECT_EQ(HelpExitStatuses(RunFxhost(std::string(command) + " --help").out).size(), listed.size()) << command;
  fs::remove_all(dir);
}

// A file fxhost cannot write is named with the system's reason.
TEST(HostCli, CannotWriteSaysWhy) {
  const std::string dir = ScratchDirectory("cannot_write");
  fs::create_directories(dir);
  const std::string file = dir + "/somefile.txt";
  std::ofstream(file) << "a file, not a directory\n";
  const std::string render = "render --size 32x16 --frames 1 -o ";
  const std::string sheet = "sheet --size 32x18 --warmup 0 --values Ice -o ";
  struct Case {
    std::string arguments;
    std::string message;
  };
  // The verb tells which step failed. A picture or a numbered pattern "cannot write", and the
  // pattern's message names the expanded first file, shot_01.png. A path without an extension is a
  // directory, so it "cannot create". A sheet first needs its parent directory: under a plain file
  // that step fails and names the parent, while under /proc, which exists, the writing itself
  // fails.
  std::vector<Case> cases = {
      {render + Quote(file + "/out.png"), "cannot write '" + file + "/out.png': Not a directory"},
      {"render --size 32x16 --frames 2 -o " + Quote(file + "/shot_%02d.png"),
       "cannot write '" + file + "/shot_01.png': Not a directory"},
      {render + Quote(file + "/frames"), "cannot create '" + file + "/frames': Not a directory"},
      {render + "/proc/out.png", "cannot write '/proc/out.png': No such file or directory"},
      {sheet + "/proc/sheet.png", "cannot write '/proc/sheet.png': No such file or directory"},
      {sheet + Quote(file + "/sheet.png"), "cannot create '" + file + "': Not a directory"},
  };
  // Permissions stop every user but root, who writes anyway.
  if (geteuid() != 0) {
    fs::create_directories(dir + "/readonly");
    // Read and execute let the owner list and enter the folder but not add a file to it. These
    // permissions replace the old ones, so nobody else keeps any.
    fs::permissions(dir + "/readonly", fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back({render + Quote(dir + "/readonly/out.png"),
                     "cannot write '" + dir + "/readonly/out.png': Permission denied"});
    cases.push_back({sheet + Quote(dir + "/readonly/sheet.png"),
                     "cannot write '" + dir + "/readonly/sheet.png': Permission denied"});
  }
  for (const Case& c : cases) {
    const RunResult run = RunFxhost(c.arguments);
    EXPECT_EQ(run.status, 5) << c.arguments << "\n" << run.Both();
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.Both();
  }
  std::error_code ignored;
  // The owner's rights come back before the cleanup, since entries cannot be deleted from a folder
  // without write permission. For root the folder was never made, and the error code takes up that
  // failure without throwing.
  fs::permissions(dir + "/readonly", fs::perms::owner_all, ignored);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hosttest
