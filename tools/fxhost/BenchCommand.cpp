// fxhost bench [PLUGIN]: the effect's cost against the pass-through plugin,
// measured side by side in the same run, per output size. See BenchRun.h
// for what is measured and BenchReport.h for what is printed.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "BenchRun.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "FrameDriver.h"
#include "GLContext.h"
#include "LogCollector.h"
#include "ParamAssignment.h"
#include "PluginDescription.h"
#include "PluginLoader.h"
#include "ProgressBar.h"
#include "SizeOption.h"
#include "TextHelpers.h"
#include "HostPlatform.h"

namespace fxhost {

namespace {

// The effect's animation follows the host's frame times when this is set.
constexpr const char* kHostTimeClock = "FX_DEMO_CLOCK";
// A plugin of our framework times its passes when this is set as it loads.
constexpr const char* kPassTimesSwitch = "FX_PASS_TIMES";

// Filled in by the command line parser. An empty path or size list means that none was given, and
// RunBench then puts the default in its place.
struct BenchOptions {
  std::string plugin;
  std::string baseline;
  std::vector<std::string> sizes;
  unsigned warmup = 5;
  unsigned frames = 30;
  double fps = 30.0;
  std::vector<std::string> sets;
  std::vector<std::string> baselineSets;
  bool json = false;
  bool passes = false;
  bool progress = false;
};

const char* const kDefaultSizes[] = {"1280x720", "1920x1080", "3840x2160"};

// Hands the status back so that a failing step can report and leave in one return statement.
int Error(int status, const std::string& message) {
  std::fprintf(stderr, "fxhost bench: %s\n", message.c_str());
  return status;
}

// The stream stderr is when the run starts. With --passes the measured
// frames capture file descriptor 2 for the effect's pass lines; the progress
// goes through this duplicate, so it stays on the terminal (or in the log).
class ProgressStream {
 public:
  // Buffered text is flushed before the descriptor is duplicated, so that it comes out ahead of
  // what is written through the new stream. When dup or fdopen fails, file_ stays null and Get
  // falls back to stderr itself.
  ProgressStream() {
    std::fflush(stderr);
    const int duplicate = dup(fileno(stderr));
    if (duplicate >= 0) {
      file_ = fdopen(duplicate, "w");
      // A failed fdopen does not take over the descriptor, so it has to be closed here; after
      // success, fclose in the destructor closes both.
      if (!file_) close(duplicate);
    }
  }
  ~ProgressStream() {
    if (file_) std::fclose(file_);
  }
  ProgressStream(const ProgressStream&) = delete;
  ProgressStream& operator=(const ProgressStream&) = delete;
  std::FILE* Get() const { return file_ ? file_ : stderr; }

 private:
  std::FILE* file_ = nullptr;
};

// Loads a plugin for the comparison and reads its name.
bool LoadContender(const std::string& path, const std::string& role, PluginLoader& plugin, BenchReportPlugin& report,
                   std::string* error) {
  if (!plugin.Load(path, error)) {
    *error = role + ": " + *error;
    return false;
  }
  // The callback is in place before the identity is read, so that what the plugin logs from then
  // on reaches the collector.
  plugin.SetLogCallback(&LogCollector::Callback);
  PluginIdentity identity;
  if (!DescribeIdentity(plugin, identity, error)) {
    *error = role + ": " + *error;
    return false;
  }
  report.name = identity.name;
  report.path = plugin.Path();
  return true;
}

// The effect's parameter table, from a short-lived instance.
bool EffectParameters(PluginLoader& plugin, std::vector<ParamDescription>& params, std::string* error) {
  // Also used for the baseline when it has settings of its own. The frame size is arbitrary, since
  // only the table is wanted. A failing Finish makes the call fail even though params is already
  // filled. This needs a current GL context, so RunBench calls it only after creating one.
  FrameDriver probe(plugin);
  if (!probe.Start(64, 36, error)) return false;
  params = probe.Parameters();
  return probe.Finish(error);
}

// The order of the steps matters: environment, loading, GL context, instantiation times, settings,
// then the frames of each size. The first failure ends the run with its exit code, and the report
// is printed only when every size has been measured.
int RunBench(const BenchOptions& options) {
  std::vector<Size> sizes;
  // Both branches of the conditional yield a temporary vector, a copy when sizes were given, and
  // the range-for keeps it alive for the whole loop.
  for (const std::string& text : options.sizes.empty() ? std::vector<std::string>(std::begin(kDefaultSizes),
                                                                                   std::end(kDefaultSizes))
                                                       : options.sizes) {
    Size size;
    ParseSize(text, size);  // checked by the option's validator
    sizes.push_back(size);
  }

  // Set before either plugin is loaded, so that both see it from their first call.
  SetEnvironment(kHostTimeClock, "1");
  LogCollector::SetEcho(true);
  BenchReport report;
  PluginLoader effectPlugin, baselinePlugin;
  std::string error;
  // Only the effect is loaded with the pass-timing switch.
  const bool switchWasSet = std::getenv(kPassTimesSwitch) != nullptr;
  // A value the user had already set is remembered above, because it must survive the clean-up
  // after the effect has loaded.
  if (options.passes) SetEnvironment(kPassTimesSwitch, "1");
  const std::string effectPath = options.plugin.empty() ? DefaultPluginPath() : options.plugin;
  const std::string baselinePath = options.baseline.empty() ? DefaultBaselinePluginPath() : options.baseline;
  std::error_code sameError;
  // Compares the files rather than the path texts, so a link or a relative path to the same
  // library is caught too. With the error_code overload a missing file does not throw; the
  // comparison is false and loading reports the problem.
  if (options.passes && std::filesystem::equivalent(effectPath, baselinePath, sameError))
    return Error(kExitUsage,
                 "--passes needs a baseline other than the effect's own library (both would time their passes)");
  // The result is kept instead of tested at once, so that the switch is removed on failure as
  // well, and before the baseline loads.
  const bool effectLoaded = LoadContender(effectPath, "effect",
                                          effectPlugin, report.effect, &error);
  if (options.passes && !switchWasSet) UnsetEnvironment(kPassTimesSwitch);
  if (!effectLoaded ||
      !LoadContender(baselinePath, "baseline", baselinePlugin, report.baseline, &error))
    return Error(kExitPlugin, error);

  // Created once and shared by both plugins, so that they are measured on the same renderer. Being
  // declared after the loaders, it is destroyed before them.
  std::unique_ptr<GLContext> context = GLContext::Create(&error);
  if (!context) return Error(kExitFailed, error);
  report.renderer = context->Renderer();
  report.version = context->Version();
  report.settings.warmupFrames = options.warmup;
  report.settings.measuredFrames = options.frames;
  report.settings.fps = options.fps;
  report.settings.passTimes = options.passes;
  // Rounds up with integer division: with 30 frames to a line, 1 and 30 both give 30, while 31
  // gives 60. The report then states the number really measured, not the one asked for.
  if (options.passes)  // whole lines of 30 frames, as MeasureSize runs them
    report.settings.measuredFrames = (options.frames + kFramesPerPassLine - 1) / kFramesPerPassLine * kFramesPerPassLine;

  // Instantiation first, while no instance of either plugin exists.
  report.instantiationSize = std::to_string(sizes.front().width) + "x" + std::to_string(sizes.front().height);
  // Timed at the first size only. It has to stay ahead of EffectParameters below, which starts an
  // instance of its own.
  if (!MeasureInstantiation(effectPlugin, sizes.front().width, sizes.front().height, report.effect.instantiation,
                            &error))
    return Error(kExitPlugin, "effect: " + error);
  if (!MeasureInstantiation(baselinePlugin, sizes.front().width, sizes.front().height,
                            report.baseline.instantiation, &error))
    return Error(kExitPlugin, "baseline: " + error);

  BenchPlugin effect{"effect", report.effect.name, &effectPlugin, {}};
  BenchPlugin baseline{"baseline", report.baseline.name, &baselinePlugin, {}};
  // Names and option elements can be resolved only against the plugin's own table, so a probe
  // instance is started just when there is something to set. A probe that fails counts as a plugin
  // error, a bad assignment as a usage error.
  if (!options.sets.empty()) {
    std::vector<ParamDescription> params;
    if (!EffectParameters(effectPlugin, params, &error)) return Error(kExitPlugin, "effect: " + error);
    if (!ResolveAssignments(params, options.sets, effect.settings, &error)) return Error(kExitUsage, error);
  }
  if (!options.baselineSets.empty()) {
    std::vector<ParamDescription> params;
    if (!EffectParameters(baselinePlugin, params, &error)) return Error(kExitPlugin, "baseline: " + error);
    if (!ResolveAssignments(params, options.baselineSets, baseline.settings, &error))
      return Error(kExitUsage, error);
  }

  // Progress counts the frames both plugins render, over every size; pass
  // timing lengthens some warm-ups, as MeasureSize will.
  unsigned totalFrames = 0;
  // The length of a warm-up depends on how many frames the effect has rendered before. The running
  // sum stands in for that count, as if the earlier sizes had already been measured; without it
  // the total could differ from the frames really run.
  for (size_t i = 0; i < sizes.size(); ++i)
    totalFrames += FramesPerSize(report.settings, effect.framesRendered + totalFrames);
  const bool terminal = isatty(fileno(stderr)) != 0;
  const bool showProgress = options.progress || terminal;
  ProgressStream progressStream;
  // The duplicate is needed only while progress is shown, as the bar's updates then fall within
  // the measured frames.
  ProgressBar progress(showProgress ? progressStream.Get() : stderr, showProgress, terminal);
  unsigned framesDone = 0;
  const std::function<void()> frameDone = [&] { progress.Update(++framesDone, totalFrames); };

  for (const Size& size : sizes) {
    // Asked again with the effect's actual count, which now includes the sizes already done.
    // Taking away the measured frames leaves the real warm-up, which can be longer than --warmup.
    const unsigned frames = FramesPerSize(report.settings, effect.framesRendered);
    progress.Print("fxhost bench: " + SizeText(size.width, size.height) + ": " + std::to_string(frames) +
                   " frames per plugin (" + std::to_string(frames - report.settings.measuredFrames) + " warm-up + " +
                   std::to_string(report.settings.measuredFrames) + " measured)...");
    const auto start = std::chrono::steady_clock::now();
    BenchSizeResult result;
    // A failure here drops the sizes already measured too, since the report is written only after
    // the loop.
    if (!MeasureSize(effect, baseline, size.width, size.height, report.settings, result, &error, frameDone))
      return Error(kExitFailed, error);
    report.sizes.push_back(std::move(result));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    progress.Print("fxhost bench: " + SizeText(size.width, size.height) + " done in " + seconds + " s");
  }
  progress.Finish();

  // The report is the only thing this function writes to stdout; progress and errors go to stderr,
  // so the JSON can be piped to another program.
  const std::string text = options.json ? BenchJson(report) : BenchTable(report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitSuccess;
}

}  // namespace

void RegisterBenchCommand(CLI::App& app, int* exitCode) {
  // The parser writes into these options after this function has returned. The callback holds a
  // shared pointer to them, which keeps them alive as long as the command exists.
  auto options = std::make_shared<BenchOptions>();
  CLI::App* command = app.add_subcommand(
      "bench", "Measure the plugin against the pass-through baseline, side by side, per output size");
  command->add_option("PLUGIN", options->plugin,
                      "Plugin library (default: the plugin next to the fxhost executable)");
  command->add_option("--baseline", options->baseline,
                      "Baseline plugin library (default: the pass-through plugin next to the fxhost executable)");
  // The validator turns malformed sizes away during parsing, which is why RunBench does not test
  // the result of ParseSize.
  command->add_option("--size", options->sizes,
                      "Output size WxH (repeatable; default 1280x720, 1920x1080 and 3840x2160)")
      ->check(SizeValidator());
  // Zero is allowed and asks for no warm-up, whereas --frames starts at 1 so that there is
  // something to measure.
  command->add_option("--warmup", options->warmup, "Unmeasured frames per size and plugin before measuring")
      ->check(CLI::Range(0u, 100000u))
      ->capture_default_str();
  command->add_option("--frames", options->frames, "Measured frames per size and plugin")
      ->check(CLI::Range(1u, 100000u))
      ->capture_default_str();
  // The lower bound stays above zero because frame times are n / fps.
  command->add_option("--fps", options->fps, "Frame rate of the clock sent to the plugins (frame n at n / fps)")
      ->check(CLI::Range(0.001, 100000.0))
      ->capture_default_str();
  command->add_option("--set", options->sets,
                      "NAME=VALUE for the measured plugin (not the baseline): a parameter by name or display "
                      "name; a number, or an option's element name or index (repeatable)");
  command->add_option("--baseline-set", options->baselineSets,
                      "NAME=VALUE for the baseline, as --set (repeatable); with --baseline naming the same "
                      "plugin, compares two settings of one effect side by side");
  command->add_flag("--json", options->json, "Print the figures (and every sample) as JSON instead of the table");
  command->add_flag("--passes", options->passes,
                    "Also print the effect's mean GPU time per pipeline pass (loads it with FX_PASS_TIMES set; "
                    "measured frames are rounded up to multiples of 30, and call times then include the wait "
                    "for the pass queries)");
  command->add_flag("--progress", options->progress,
                    "Show progress (sizes x frames) on stderr even when it is no terminal (it is shown on a "
                    "terminal anyway)");
  // The status goes out through exitCode, so the pointer must stay valid until parsing has ended.
  command->callback([options, exitCode]() { *exitCode = RunBench(*options); });
}

}  // namespace fxhost
