// fxhost --gl-debug: render, sheet and bench on a GL debug context, every GL
// error or high-severity message printed, and the run failed for it. The
// test plugin's "Hidden GL Error" makes an error and clears it itself, so
// that only the debug output can see it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HostCliSupport.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDebugLine = "GL debug message: ";

TEST(HostCliGLDebug, EveryCommandThatRendersOffersIt) {
  for (const char* command : {"render", "sheet", "bench"}) {
    const RunResult help = RunFxhost(std::string(command) + " --help");
    EXPECT_EQ(help.status, 0) << help.Both();
    EXPECT_TRUE(HasLine(help.out, " *--gl-debug +Run on a GL debug context: .*")) << command << "\n" << help.out;
  }
}

TEST(HostCliGLDebug, CleanRunsExitZeroAndPrintNoMessage) {
  const std::string dir = ScratchDirectory("gl_debug_clean");
  const RunResult render = RunFxhost("render --gl-debug --size 64x36 --frames 3 -o " + Quote(dir + "/frames"));
  EXPECT_EQ(render.status, 0) << render.Both();
  const RunResult sheet =
      RunFxhost("sheet --gl-debug --size 32x18 --warmup 1 --values Ice,rose -o " + Quote(dir + "/sheet.png"));
  EXPECT_EQ(sheet.status, 0) << sheet.Both();
  const RunResult bench = RunFxhost("bench --gl-debug --size 32x18 --warmup 1 --frames 2");
  EXPECT_EQ(bench.status, 0) << bench.Both();
  for (const RunResult* run : {&render, &sheet, &bench})
    EXPECT_EQ(run->err.find(kDebugLine), std::string::npos) << run->err;
  fs::remove_all(dir);
}

TEST(HostCliGLDebug, AnErrorTheHostsChecksMissFailsTheRun) {
  const std::string dir = ScratchDirectory("gl_debug_hidden");
  const std::string render = "render " + Quote(MISBEHAVING_PLUGIN_PATH) +
                             " --size 16x8 --frames 2 --set 'Fault=Hidden GL Error' -o " + Quote(dir + "/frames");
  // Without the debug context the plugin's error goes unseen.
  const RunResult unseen = RunFxhost(render);
  EXPECT_EQ(unseen.status, 0) << unseen.Both();
  fs::remove_all(dir);

  const RunResult seen = RunFxhost(render + " --gl-debug");
  EXPECT_EQ(seen.status, 1) << seen.Both();
  // One line per frame, with the message's source, type, id and text.
  EXPECT_TRUE(HasLine(seen.err, "fxhost render: " + Escaped(kDebugLine) +
                                    "source API, type error, id [0-9]+, severity high: .*glEnable.*"))
      << seen.err;
  EXPECT_TRUE(HasLine(seen.err, "fxhost render: the GL reported 2 errors or high-severity messages \\(--gl-debug\\)"))
      << seen.err;

  const RunResult sheet = RunFxhost("sheet " + Quote(MISBEHAVING_PLUGIN_PATH) +
                                    " --gl-debug --size 16x8 --warmup 0 --vary Output_Level --steps 2 "
                                    "--set 'Fault=Hidden GL Error' -o " + Quote(dir + "/sheet.png"));
  EXPECT_EQ(sheet.status, 1) << sheet.Both();
  EXPECT_NE(sheet.err.find("fxhost sheet: " + std::string(kDebugLine)), std::string::npos) << sheet.err;

  const RunResult bench = RunFxhost("bench " + Quote(MISBEHAVING_PLUGIN_PATH) +
                                    " --gl-debug --size 16x8 --warmup 0 --frames 1 --set 'Fault=Hidden GL Error'");
  EXPECT_EQ(bench.status, 1) << bench.Both();
  EXPECT_NE(bench.err.find("fxhost bench: " + std::string(kDebugLine)), std::string::npos) << bench.err;
  fs::remove_all(dir);
}

#ifdef BROKEN_EFFECT_PLUGIN_PATH
TEST(HostCliGLDebug, ARunThatFailsAnywayKeepsItsStatusAndShowsTheMessages) {
  // The broken effect's compile errors, from the shader compiler; the
  // plugin's refusal is what the status says.
  const std::string dir = ScratchDirectory("gl_debug_broken");
  const RunResult run =
      RunFxhost("render " + Quote(BROKEN_EFFECT_PLUGIN_PATH) + " --gl-debug --frames 1 -o " + Quote(dir));
  EXPECT_EQ(run.status, 3) << run.Both();
  EXPECT_TRUE(HasLine(run.err, "fxhost render: " + Escaped(kDebugLine) +
                                   "source shader compiler, type error, id [0-9]+, severity high: .*main.*"))
      << run.err;
  EXPECT_EQ(run.err.find("the GL reported"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir));
}
#endif

}  // namespace
}  // namespace hosttest
