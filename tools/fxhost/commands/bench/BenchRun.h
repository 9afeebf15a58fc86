#pragma once
// BenchRun: the measurements behind `fxhost bench`. An effect and a baseline
// plugin (the pass-through) are measured side by side on one GL context: the
// same input pictures, the same sizes, and their frames alternating (effect
// first on even frames, baseline first on odd ones) so that whatever else
// the machine is doing weighs on both alike.
//
// Per measured frame and plugin:
//   call  the time the host thread spends inside process (code 17);
//   gpu   GL_TIMESTAMP pair around that call, read back frames later through
//         a GpuTimer (never waited on while frames are measured);
//   wall  the whole host frame: beat info and time, the host's state
//         hand-over and clear, process, and a glFinish.
// Input upload happens before the frame and is drained with a glFinish, so
// no metric includes it. Warm-up frames go through the FrameDriver's checked
// calls, so a plugin that disturbs the host's state fails the run before
// anything is measured.
#include <functional>
#include <string>
#include <vector>

#include "commands/bench/PassTimes.h"
#include "common/Image.h"
#include "host/FrameDriver.h"
#include "host/ParamAssignment.h"
#include "host/PluginLoader.h"

namespace fxhost {

// One plugin of the comparison: loaded, with its name for the report.
struct BenchPlugin {
  std::string role;  // "effect" or "baseline"
  std::string name;  // from the plugin information record
  PluginLoader* plugin = nullptr;
  std::vector<ParamAssignment> settings;  // sent to every instance after it starts
  unsigned framesRendered = 0;             // successful process calls so far, all sizes
};

struct InstantiationTimes {
  double firstMs = 0.0;   // no other instance of the plugin in the context
  double secondMs = 0.0;  // while the first lives: shared programs are cached
};

// Initialises the plugin if needed, then times code 18 for a first and a
// second instance (viewport width x height) with the host's state handed
// over, and deinstantiates both. Call it while no instance of the plugin
// exists in the current context.
bool MeasureInstantiation(PluginLoader& plugin, unsigned width, unsigned height, InstantiationTimes& times,
                          std::string* error);

struct BenchSamples {
  std::vector<double> callMs;
  std::vector<double> gpuMs;  // in frame order, as the queries were read
  std::vector<double> wallMs;
  unsigned gpuNotReadyPolls = 0;  // polls that found a result not yet available
  std::size_t gpuQueryObjects = 0;
};

struct BenchSizeResult {
  unsigned width = 0, height = 0;
  BenchSamples effect, baseline;
  // With pass timing: the effect's "passes ms" lines printed during the
  // measured frames, each the mean over 30 of them.
  std::vector<PassTimes> passLines;
};

struct BenchSettings {
  unsigned warmupFrames = 5;
  unsigned measuredFrames = 30;
  double fps = 30.0;   // frame n is at time n / fps
  float bpm = 120.0f;
  unsigned gpuReadLag = 3;  // frames between a query and its first poll
  // Read the effect's per-pass times (it must have been loaded with
  // FX_PASS_TIMES set). The warm-up is lengthened so the measured frames
  // start on a 30-frame boundary of the plugin's count, and the measured
  // frames are rounded up to whole lines of 30.
  bool passTimes = false;
  // The input every frame gets (premultiplied, bottom-up, its own size);
  // empty: the built-in performer at the output's size, walking.
  Image picture;
};

// The frames MeasureSize runs per plugin at one size, warm-up and measured:
// with pass timing, the warm-up is lengthened to the next 30-frame boundary
// of `effectFramesBefore` (the effect's framesRendered) and the measured
// frames are whole lines of 30.
unsigned FramesPerSize(const BenchSettings& settings, unsigned effectFramesBefore);

// Measures both plugins at width x height. `frameDone` (when given) runs
// after every frame both plugins rendered, FramesPerSize times. Returns false
// with the reason (naming the plugin and the frame) in *error.
bool MeasureSize(BenchPlugin& effect, BenchPlugin& baseline, unsigned width, unsigned height,
                 const BenchSettings& settings, BenchSizeResult& result, std::string* error,
                 const std::function<void()>& frameDone = {});

}  // namespace fxhost
