// fxhost.exe and the host tests driving bloomvale.dll under Wine, on an Xvfb
// X server with GLX: a real WGL 4.1 core context on the same Mesa llvmpipe as
// the Linux build, so the Windows plugin must describe itself and draw as the
// Linux one does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "common/Image.h"
#include "ShellCommand.h"

namespace {

using windowstest::CommandResult;
using windowstest::Quote;
using windowstest::RunShell;

// A Windows program of build-windows/bin with its arguments, in that directory
// (it loads the DLLs next to it), under a private X server; waits for Wine to
// finish before the server goes.
// `environment` holds assignments put before Wine ("NAME=value ").
CommandResult RunUnderWine(const std::string& command, const std::string& environment = "") {
  // The first run of Wine makes its prefix, saying so: done apart, once.
  // No Mono or Gecko in the prefix (their installers would ask on screen);
  // nothing may hang the test run.
  const std::string wineEnvironment =
      "WINEPREFIX=" + Quote(WINE_PREFIX) + " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
  static const bool prefixMade =
      RunShell(wineEnvironment + "timeout 300 xvfb-run -a sh -c 'wineboot -i; wineserver -w'").status == 0;
  EXPECT_TRUE(prefixMade);
  const std::string inWine = environment + "wine " + command + "; status=$?; wineserver -w; exit $status";
  return RunShell("cd " + Quote(WINDOWS_BIN_DIR) + " && " + wineEnvironment + "timeout 600 xvfb-run -a -s " +
                  Quote("-screen 0 320x240x24 +extension GLX -nolisten tcp") + " sh -c " + Quote(inWine));
}

CommandResult RunWindowsFxhost(const std::string& arguments) { return RunUnderWine("fxhost.exe " + arguments); }

// A shell script run in build-windows/bin with the test's Wine prefix, under
// a private X server (it starts Windows programs with `wine` itself).
CommandResult RunScriptWithWine(const std::string& script) {
  RunUnderWine("cmd /c exit 0");  // the prefix, made once
  const std::string wineEnvironment =
      "WINEPREFIX=" + Quote(WINE_PREFIX) + " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
  return RunShell("cd " + Quote(WINDOWS_BIN_DIR) + " && " + wineEnvironment + "timeout 600 xvfb-run -a -s " +
                  Quote("-screen 0 320x240x24 +extension GLX -nolisten tcp") + " sh -c " +
                  Quote(script + "; status=$?; wineserver -k; exit $status"));
}

CommandResult RunLinuxFxhost(const std::string& arguments) { return RunShell(Quote(LINUX_FXHOST) + " " + arguments); }

// The lines of `text` without those starting with one of `skipped`.
std::string LinesWithout(const std::string& text, std::initializer_list<const char*> skipped) {
  std::istringstream lines(text);
  std::string line, kept;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool skip = std::any_of(skipped.begin(), skipped.end(),
                                  [&](const char* start) { return line.rfind(start, 0) == 0; });
    if (!skip) kept += line + "\n";
  }
  return kept;
}

TEST(WineFxhost, DescribesThePluginAsTheLinuxBuildDoes) {
  const CommandResult onWindows = RunWindowsFxhost("info");
  ASSERT_EQ(onWindows.status, 0) << onWindows.out;
  const CommandResult onLinux = RunLinuxFxhost("info");
  ASSERT_EQ(onLinux.status, 0) << onLinux.out;
  // Identity, the whole parameter table and its defaults; only the file and
  // the GL context's name may differ.
  EXPECT_EQ(LinesWithout(onWindows.out, {"plugin ", "GL "}), LinesWithout(onLinux.out, {"plugin ", "GL "}));
  EXPECT_NE(onWindows.out.find("bloomvale.dll"), std::string::npos) << onWindows.out;
  EXPECT_NE(onWindows.out.find("Core Profile"), std::string::npos) << onWindows.out;
}

// Renders one frame with `settings` (and the picture `input`, if any) through
// both builds into `name`-*.png; same Mesa underneath, so they must agree to
// one level of 255. Returns the Windows frame.
fxhost::Image ExpectTheSameFrame(const std::string& settings, const std::string& name, const std::string& input = "") {
  const std::string windowsFrame = std::string(SCRATCH_DIR) + "/wine_" + name + ".png";
  const std::string linuxFrame = std::string(SCRATCH_DIR) + "/linux_" + name + ".png";
  std::remove(windowsFrame.c_str());
  fxhost::Image fromWindows, fromLinux;
  const std::string windowsInput = input.empty() ? "" : " -i " + Quote("Z:" + input);
  const std::string linuxInput = input.empty() ? "" : " -i " + Quote(input);
  const CommandResult onWindows =
      RunWindowsFxhost("render" + settings + windowsInput + " -o " + Quote("Z:" + windowsFrame));
  EXPECT_EQ(onWindows.status, 0) << onWindows.out;
  const CommandResult onLinux = RunLinuxFxhost("render" + settings + linuxInput + " -o " + Quote(linuxFrame));
  EXPECT_EQ(onLinux.status, 0) << onLinux.out;
  std::string error;
  if (!fxhost::ReadImage(windowsFrame, fromWindows, &error) || !fxhost::ReadImage(linuxFrame, fromLinux, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  EXPECT_EQ(fromWindows.width, fromLinux.width);
  EXPECT_EQ(fromWindows.height, fromLinux.height);
  if (fromWindows.pixels.size() != fromLinux.pixels.size()) return {};
  int largest = 0, differing = 0;
  for (size_t i = 0; i < fromLinux.pixels.size(); ++i) {
    const int d = std::abs(int(fromWindows.pixels[i]) - int(fromLinux.pixels[i]));
    largest = std::max(largest, d);
    differing += d > 0;
  }
  EXPECT_LE(largest, 1) << differing << " channels differ";
  return fromWindows;
}

TEST(WineFxhost, DrawsTheFrameTheLinuxPluginDraws) {
  // The built-in performer walking, at the same time and settings.
  const fxhost::Image frame =
      ExpectTheSameFrame(" --size 320x180 --start 1.5 --frames 1 --set Palette=2 --set Volume_3D=0.4", "frame");
  // And it is a picture: the performer is there, not a cleared frame.
  int lit = 0;
  for (size_t i = 0; i < frame.pixels.size(); i += 4) lit += frame.pixels[i] > 64;
  EXPECT_GT(lit, 1000);
}

TEST(WineFxhost, FindsThePersonAsTheLinuxPluginDoes) {
  // An opaque photograph with the person mask: the DLL carries the network's
  // model and runs it once warmed up, as the Linux library does.
  const std::string picture = std::string(SOURCE_DIR) + "/tests/person/pictures/astronaut.png";
  const fxhost::Image frame = ExpectTheSameFrame(" --size 256x256 --frames 1 --set Mask_Source=Person", "person", picture);
  // The person is kept and the rest of the opaque picture is not.
  int kept = 0;
  for (size_t i = 3; i < frame.pixels.size(); i += 4) kept += frame.pixels[i] > 128;
  const size_t pixels = frame.pixels.size() / 4;
  EXPECT_GT(kept, static_cast<int>(pixels / 5));
  EXPECT_LT(kept, static_cast<int>(pixels * 9 / 10));
}

TEST(WineHostTests, PassAgainstTheDll) {
  // The host tests that drive the plugin through plugMain alone, built for
  // Windows: identity, parameter table, capabilities, misuse, call order,
  // instances, GL state, frames against their CPU references.
  const CommandResult run = RunUnderWine("host_tests.exe");
  const std::string tail = run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
  EXPECT_EQ(run.status, 0) << tail;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\[  PASSED  \] (1[4-9]\d|[2-9]\d\d) tests)"))) << tail;
  EXPECT_EQ(run.out.find("[  FAILED  ]"), std::string::npos) << tail;
}

TEST(WinePlatform, MakerFoldersAndWideFileCallsPass) {
  // The shell's Documents folder first, then OneDrive, USERPROFILE and
  // PUBLIC; files under names beyond ASCII through the UTF-16 calls.
  const CommandResult run = RunUnderWine("platform_tests.exe");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("[  PASSED  ] 2 tests"), std::string::npos) << run.out;
}

TEST(WineFxhost, LeavesAPerformanceLogWhereTheMarkerIs) {
  // The marker under OneDrive, the second place the plugin looks after the
  // shell's Documents folder: six seconds of frames in real time leave one
  // line there, with FX_PERF unset.
  const std::string root = std::string(SCRATCH_DIR) + "/wine_perf";
  RunShell("rm -rf " + Quote(root) + " && mkdir -p " + Quote(root + "/Documents/ZelFX") + " && touch " +
           Quote(root + "/Documents/ZelFX/perf_on"));
  std::string windowsRoot = "Z:" + root;
  std::replace(windowsRoot.begin(), windowsRoot.end(), '/', '\\');
  const CommandResult run =
      RunUnderWine("fxhost.exe render --size 64x36 --fps 30 --duration 6 --real-time -o " +
                       Quote("Z:" + root + "/frame_%03d.png"),
                   "env -u FX_PERF OneDrive=" + Quote(windowsRoot) + " ");
  ASSERT_EQ(run.status, 0) << run.out;
  std::ifstream file(root + "/Documents/ZelFX/perf.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // One line per 5 seconds (more when a loaded machine stretches the render).
  const std::regex line(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Zel Bloomvale        64x36    scale 100%  ( *\d+\.\d) fps  )"
      R"(gpu ( *\d+\.\d\d) ms \(max ( *\d+\.\d\d)\)  cpu ( *\d+\.\d\d) ms \(max ( *\d+\.\d\d)\)\r?)");
  std::istringstream lines(log);
  int count = 0;
  for (std::string text; std::getline(lines, text); ++count) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << "'" << text << "'\n" << run.out;
    EXPECT_GT(std::stod(match[1]), 0.5);
    EXPECT_GT(std::stod(match[2]), 0.0) << "no GPU time";
    EXPECT_GT(std::stod(match[4]), 0.0) << "no CPU time";
  }
  EXPECT_GE(count, 1) << "no line in '" << log << "'\n" << run.out;
  RunShell("rm -rf " + Quote(root));
}

TEST(WineFxhost, BenchesAndRefusesVideo) {
  const CommandResult bench = RunWindowsFxhost("bench --size 64x36 --warmup 1 --frames 2");
  ASSERT_EQ(bench.status, 0) << bench.out;
  EXPECT_NE(bench.out.find("64x36"), std::string::npos) << bench.out;
  EXPECT_NE(bench.out.find("Zel Bloomvale"), std::string::npos) << bench.out;
  const CommandResult video = RunWindowsFxhost("render --size 64x36 --frames 2 -o " +
                                     Quote("Z:" + std::string(SCRATCH_DIR) + "/clip.mp4"));
  EXPECT_NE(video.status, 0) << video.out;
  EXPECT_NE(video.out.find("ffmpeg is needed to write"), std::string::npos) << video.out;
  EXPECT_NE(video.out.find("on Linux only"), std::string::npos) << video.out;
  const CommandResult help = RunWindowsFxhost("render --help");
  EXPECT_NE(help.out.find("(video, through ffmpeg, on Linux only)"), std::string::npos) << help.out;
}

TEST(WineFxhost, ServesThePageAndAFrame) {
  // fxhost.exe serve on a free port; the page and a PNG frame fetched over
  // HTTP from Linux, then Ctrl-C (or, if Wine does not pass it on, a kill).
  const std::string log = std::string(SCRATCH_DIR) + "/wine_serve.txt";
  const std::string fetch =
      "import sys, time, urllib.request\n"
      "base = 'http://127.0.0.1:' + sys.argv[1]\n"
      "page = urllib.request.urlopen(base + '/', timeout=30).read()\n"
      "assert b'/page.js' in page, page[:200]\n"
      "for _ in range(600):\n"
      "    try:\n"
      "        frame = urllib.request.urlopen(base + '/frame.png', timeout=30).read()\n"
      "        if frame[1:4] == b'PNG': print('page and frame: ok', len(frame)); sys.exit(0)\n"
      "    except Exception as e:\n"
      "        pass\n"
      "    time.sleep(0.2)\n"
      "sys.exit('no frame')\n";
  const std::string script =
      "wine fxhost.exe serve --port 0 --size 64x36 --fps 5 > " + Quote(log) + " 2>&1 & pid=$!; "
      "for i in $(seq 1 1200); do grep -q 'http://127.0.0.1:' " + Quote(log) + " && break; sleep 0.1; done; "
      "port=$(grep -o '127.0.0.1:[0-9]*' " + Quote(log) + " | head -n1 | cut -d: -f2); "
      "/usr/bin/python3 -c " + Quote(fetch) + " \"$port\"; fetched=$?; "
      "kill -INT $pid; for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
      "kill -9 $pid 2>/dev/null; cat " + Quote(log) + "; exit $fetched";
  const CommandResult run = RunScriptWithWine(script);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("page and frame: ok"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("fxhost serve: open http://127.0.0.1:"), std::string::npos) << run.out;
}

}  // namespace
