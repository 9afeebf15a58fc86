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

#include "commands/CommandMessages.h"
#include "commands/CommandOptions.h"
#include "commands/Commands.h"
#include "commands/ExitCodes.h"
#include "commands/SizeOption.h"
#include "commands/bench/BenchReport.h"
#include "commands/bench/BenchRun.h"
#include "common/ProgressBar.h"
#include "common/TextHelpers.h"
#include "host/HostPlatform.h"
#include "host/HostSession.h"
#include "host/PluginDescription.h"

namespace fxhost {

namespace {

constexpr const char* kCommand = "bench";

// A plugin of our framework times its passes when this is set as it loads.
constexpr const char* kPassTimesSwitch = "FX_PASS_TIMES";

struct BenchOptions {
  std::string plugin;
  std::string baseline;
  std::vector<std::string> sizes;
  unsigned warmup = 5;
  unsigned frames = 30;
  double fps = 30.0;
  std::vector<std::string> sets;
  std::string preset;
  std::vector<std::string> baselineSets;
  std::string input;  // a picture file; empty: the built-in performer
  bool json = false;
  bool passes = false;
  bool progress = false;
  bool glDebug = false;
};

// Used when no --size is given. The help text of --size lists the same three sizes and has to
// change with them.
const char* const kDefaultSizes[] = {"1280x720", "1920x1080", "3840x2160"};

// The stream stderr is when the run starts. With --passes the measured
// frames capture file descriptor 2 for the effect's pass lines; the progress
// goes through this duplicate, so it stays on the terminal (or in the log).
class ProgressStream {
 public:
  ProgressStream() {
    // Text still buffered in stderr is written first, so it cannot turn up after lines sent
    // through the duplicate.
    std::fflush(stderr);
    const int duplicate = dup(fileno(stderr));
    if (duplicate >= 0) {
      file_ = fdopen(duplicate, "w");
      // Without a stream nothing else owns the descriptor, so it is closed here. Get() then falls
      // back to stderr itself.
      if (!file_) close(duplicate);
    }
  }
  ~ProgressStream() {
    if (file_) std::fclose(file_);
  }
  ProgressStream(const ProgressStream&) = delete;
  ProgressStream& operator=(const ProgressStream&) = delete;
  // The stream stays owned by this object; callers must not close it or keep it longer.
  std::FILE* Get() const { return file_ ? file_ : stderr; }

 private:
  std::FILE* file_ = nullptr;
};

// Loads a plugin for the comparison, its animation on the frame times, and
// reads its name.
bool LoadContender(HostSession& session, const std::string& path, const std::string& role,
                   BenchReportPlugin& report, std::string* error) {
  PluginIdentity identity;
  // The identity is read only if loading worked. `error` must not be null, as the message is read
  // back and prefixed with the role.
  if (session.Load(path, AnimationClock::kFrameTimes, error) != SessionFailure::kNone ||
      !DescribeIdentity(session.Plugin(), identity, error)) {
    *error = role + ": " + *error;
    return false;
  }
  report.name = identity.name;
  report.path = session.Plugin().Path();
  return true;
}

// A plugin's --set list (none: nothing to do), resolved against the
// parameter table a short-lived instance reads.
int ResolveSets(HostSession& session, const std::string& role, const std::vector<std::string>& sets,
                std::string* error, const std::string& preset = "") {
  // With neither assignments nor a preset no instance is started at all.
  if (sets.empty() && preset.empty()) return kExitSuccess;
  // The instance is finished again before anything is resolved, so none is left running when the
  // measurement starts. A failure to start or finish counts as the plugin's, whatever its kind.
  if (session.Start(64, 36, error) != SessionFailure::kNone || !session.Driver().Finish(error)) {
    *error = role + ": " + *error;
    return kExitPlugin;
  }
  // The test relies on kExitSuccess being 0: any other status leaves at once, with the message
  // already in `error`.
  if (const int status = ExitStatusFor(session.Resolve(sets, error))) return status;
  return preset.empty() ? kExitSuccess : ExitStatusFor(session.ApplyPreset(preset, error));
}

int RunBench(const BenchOptions& options) {
  std::vector<Size> sizes;
  for (const std::string& text : options.sizes.empty() ? std::vector<std::string>(std::begin(kDefaultSizes),
                                                                                   std::end(kDefaultSizes))
                                                       : options.sizes) {
    Size size;
    ParseSize(text, size);  // checked by the option's validator
    sizes.push_back(size);
  }

  BenchReport report;
  // Both plugins run on one GL context, made by the baseline's session:
  // declared last, it is torn down first, so the context is gone before
  // either library is unloaded.
  HostSession effectSession, baselineSession;
  std::string error;
  // Only the effect is loaded with the pass-timing switch.
  const bool switchWasSet = std::getenv(kPassTimesSwitch) != nullptr;
  if (options.passes) SetEnvironment(kPassTimesSwitch, "1");
  const std::string effectPath = PluginPath(options.plugin);
  const std::string baselinePath = options.baseline.empty() ? DefaultBaselinePluginPath() : options.baseline;
  std::error_code sameError;
  if (options.passes && std::filesystem::equivalent(effectPath, baselinePath, sameError))
    return Error(kCommand, kExitUsage,
                 "--passes needs a baseline other than the effect's own library (both would time their passes)");
  const bool effectLoaded = LoadContender(effectSession, effectPath, "effect", report.effect, &error);
  if (options.passes && !switchWasSet) UnsetEnvironment(kPassTimesSwitch);
  if (!effectLoaded || !LoadContender(baselineSession, baselinePath, "baseline", report.baseline, &error))
    return Error(kCommand, kExitPlugin, error);

  if (const int status = ExitStatusFor(baselineSession.CreateContext(&error)))
    return Error(kCommand, status, error);
  report.renderer = baselineSession.Context()->Renderer();
  report.version = baselineSession.Context()->Version();
  report.settings.warmupFrames = options.warmup;
  report.settings.measuredFrames = options.frames;
  report.settings.fps = options.fps;
  report.settings.passTimes = options.passes;
  if (!options.input.empty() && !ReadImage(options.input, report.settings.picture, &error))
    return Error(kCommand, kExitInput, error);
  if (options.passes)  // whole lines of 30 frames, as MeasureSize runs them
    report.settings.measuredFrames = (options.frames + kFramesPerPassLine - 1) / kFramesPerPassLine * kFramesPerPassLine;

  // Instantiation first, while no instance of either plugin exists.
  report.instantiationSize = std::to_string(sizes.front().width) + "x" + std::to_string(sizes.front().height);
  if (!MeasureInstantiation(effectSession.Plugin(), sizes.front().width, sizes.front().height,
                            report.effect.instantiation, &error))
    return Error(kCommand, kExitPlugin, "effect: " + error);
  if (!MeasureInstantiation(baselineSession.Plugin(), sizes.front().width, sizes.front().height,
                            report.baseline.instantiation, &error))
    return Error(kCommand, kExitPlugin, "baseline: " + error);

  if (const int status = ResolveSets(effectSession, "effect", options.sets, &error, options.preset))
    return Error(kCommand, status, error);
  if (const int status = ResolveSets(baselineSession, "baseline", options.baselineSets, &error))
    return Error(kCommand, status, error);
  BenchPlugin effect{"effect", report.effect.name, &effectSession.Plugin(), effectSession.Assignments()};
  BenchPlugin baseline{"baseline", report.baseline.name, &baselineSession.Plugin(), baselineSession.Assignments()};

  // Progress counts the frames both plugins render, over every size; pass
  // timing lengthens some warm-ups, as MeasureSize will.
  unsigned totalFrames = 0;
  for (size_t i = 0; i < sizes.size(); ++i)
    totalFrames += FramesPerSize(report.settings, effect.framesRendered + totalFrames);
  const bool terminal = isatty(fileno(stderr)) != 0;
  const bool showProgress = options.progress || terminal;
  ProgressStream progressStream;
  ProgressBar progress(showProgress ? progressStream.Get() : stderr, showProgress, terminal);
  unsigned framesDone = 0;
  const std::function<void()> frameDone = [&] { progress.Update(++framesDone, totalFrames); };

  for (const Size& size : sizes) {
    const unsigned frames = FramesPerSize(report.settings, effect.framesRendered);
    progress.Print("fxhost bench: " + SizeText(size.width, size.height) + ": " + std::to_string(frames) +
                   " frames per plugin (" + std::to_string(frames - report.settings.measuredFrames) + " warm-up + " +
                   std::to_string(report.settings.measuredFrames) + " measured)...");
    const auto start = std::chrono::steady_clock::now();
    BenchSizeResult result;
    if (!MeasureSize(effect, baseline, size.width, size.height, report.settings, result, &error, frameDone))
      return Error(kCommand, kExitFailed, error);
    report.sizes.push_back(std::move(result));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    progress.Print("fxhost bench: " + SizeText(size.width, size.height) + " done in " + seconds + " s");
  }
  progress.Finish();

  const std::string text = options.json ? BenchJson(report) : BenchTable(report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitSuccess;
}

}  // namespace

void RegisterBenchCommand(CLI::App& app, int* exitCode) {
  auto options = std::make_shared<BenchOptions>();
  CLI::App* command = app.add_subcommand(
      kCommand, "Measure the plugin against the pass-through baseline, side by side, per output size");
  AddPluginArgument(*command, options->plugin);
  command->add_option("--baseline", options->baseline,
                      "Baseline plugin library (default: the pass-through plugin next to the fxhost executable)");
  command->add_option("--size", options->sizes,
                      "Output size WxH (repeatable; default 1280x720, 1920x1080 and 3840x2160)")
      ->check(SizeValidator());
  command->add_option("--warmup", options->warmup, "Unmeasured frames per size and plugin before measuring")
      ->check(CLI::Range(0u, 100000u))
      ->capture_default_str();
  command->add_option("--frames", options->frames, "Measured frames per size and plugin")
      ->check(CLI::Range(1u, 100000u))
      ->capture_default_str();
  command->add_option("--fps", options->fps, "Frame rate of the clock sent to the plugins (frame n at n / fps)")
      ->check(CLI::Range(0.001, 100000.0))
      ->capture_default_str();
  command->add_option("--input,-i", options->input,
                      "A picture (PNG, JPEG) both plugins get every frame, at its own size, instead of the walking "
                      "performer");
  AddSetOption(*command, options->sets, SetHelp(" for the measured plugin (not the baseline)"));
  AddPresetOption(*command, options->preset, PresetHelp(" for the measured plugin"));
  command->add_option("--baseline-set", options->baselineSets,
                      "NAME=VALUE for the baseline, as --set (repeatable); with --baseline naming the same "
                      "plugin, compares two settings of one effect side by side");
  command->add_flag("--json", options->json, "Print the figures (and every sample) as JSON instead of the table");
  command->add_flag("--passes", options->passes,
                    "Also print the effect's mean GPU time per pipeline pass (loads it with FX_PASS_TIMES set; "
                    "measured frames are rounded up to multiples of 30, and call times then include the wait "
                    "for the pass queries)");
  AddProgressFlag(*command, options->progress, "sizes x frames");
  AddGlDebugFlag(*command, options->glDebug);
  command->callback([options, exitCode]() {
    *exitCode = RunWithGLDebug(kCommand, options->glDebug, [&] { return RunBench(*options); });
  });
}

}  // namespace fxhost
