/*
 * Each size gets one lane per plugin, both started before a shared loop runs the warm-up frames
 * and then the measured ones. Warm-up frames go through the FrameDriver, while measured frames
 * call the PluginLoader directly with clock reads and a GPU timer around the call. Both paths
 * raise the plugin's framesRendered, which outlives the lanes, so the next size can be lined up
 * with the effect's pass lines. Instantiation is timed separately and leaves no instance behind
 * when it succeeds.
 */
#include "commands/bench/BenchRun.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "common/TextHelpers.h"
#include "host/GLState.h"
#include "host/GpuTimer.h"
#include "host/PersonWarmUp.h"
#include "media/Performer.h"

namespace fxhost {

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// One plugin at one size: its own host framebuffer, input texture and timer.
struct Lane {
  Lane(BenchPlugin& who, unsigned lag) : plugin(who), driver(*who.plugin), timer(lag) {}
  BenchPlugin& plugin;
  FrameDriver driver;
  GpuTimer timer;
  BenchSamples samples;
};

// Starts the lane's instance; a plugin drawing with its person network gets
// ready on the first frame's picture, so no measured frame has an empty mask.
bool StartLane(Lane& lane, unsigned width, unsigned height, const BenchSettings& settings, std::string* error) {
  // The chain stops at the first step that fails. The mask warm-up comes last because it works on
  // the input set just before it, and it is handed framesRendered so that its frames can count as
  // well.
  return lane.driver.Start(width, height, error) && lane.driver.SetParameters(lane.plugin.settings, error) &&
         lane.driver.SetInput(settings.picture.Empty() ? RenderPerformer(0.0, width, height) : settings.picture,
                              error) &&
         WarmUpPersonMask(lane.driver, FrameClock::At(0.0, settings.bpm), &lane.plugin.framesRendered, error);
}

bool WarmUpFrame(Lane& lane, const FrameClock& clock, std::string* error) {
  // Starting from FF_FAIL means that a result the call never wrote counts as a failure.
  FFUInt32 result = FF_FAIL;
  if (!lane.driver.SetClock(clock, error) || !lane.driver.Process(&result, error)) return false;
  if (result != FF_SUCCESS) return Fail(error, "process (code 17) returned FF_FAIL");
  ++lane.plugin.framesRendered;
  return true;
}

bool MeasuredFrame(Lane& lane, unsigned frame, const FrameClock& clock, std::string* error) {
  const PluginLoader& plugin = *lane.plugin.plugin;
  void* instance = lane.driver.Instance();
  const unsigned framebuffer = lane.driver.HostFramebuffer();
  const int viewport[4] = {0, 0, static_cast<int>(lane.driver.Width()), static_cast<int>(lane.driver.Height())};
  // The record points at this local copy through inputs, so both have to stay in scope until
  // ProcessOpenGL returns.
  FFGLTextureStruct input = lane.driver.InputRecord();
  FFGLTextureStruct* inputs[] = {&input};
  ProcessOpenGLStruct record{1, inputs, framebuffer};

  glFinish();  // nothing earlier (the input upload, the other plugin) runs into this frame
  const Clock::time_point frameStart = Clock::now();
  if (!plugin.SetBeatInfo(instance, clock.bpm, clock.barPhase) || !plugin.SetTime(instance, clock.time))
    return Fail(error, "the plugin refused beat info or time (code 38 or 20)");
  // Placed after the two setters, so that GL state they may have changed is replaced before
  // process, and before the clear, which acts on the framebuffer bound at that moment.
  HandOverHostState(framebuffer, viewport);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  // The timer's Begin and End sit outside the two clock reads, which keeps the cost of issuing the
  // queries out of callMs.
  lane.timer.Begin(frame);
  const Clock::time_point callStart = Clock::now();
  const bool processed = plugin.ProcessOpenGL(instance, record);
  const Clock::time_point callEnd = Clock::now();
  lane.timer.End();
  // Waits for the GPU after callEnd was taken, so the wait counts towards wallMs but not callMs.
  glFinish();
  const Clock::time_point frameEnd = Clock::now();

  // Polling after frameEnd keeps the reading of earlier queries out of this frame's samples.
  lane.timer.Poll(frame);
  if (!processed) return Fail(error, "process (code 17) returned FF_FAIL");
  ++lane.plugin.framesRendered;
  lane.samples.callMs.push_back(Milliseconds(callStart, callEnd));
  lane.samples.wallMs.push_back(Milliseconds(frameStart, frameEnd));
  return true;
}

}  // namespace

bool MeasureInstantiation(PluginLoader& plugin, unsigned width, unsigned height, InstantiationTimes& times,
                          std::string* error) {
  if (!plugin.IsInitialised() && !plugin.Initialise())
    return Fail(error, "the plugin refused to initialise (code 34)");
  const FFGLViewportStruct viewport{0, 0, width, height};
  const int hostViewport[4] = {0, 0, static_cast<int>(width), static_cast<int>(height)};
  void* instances[2] = {nullptr, nullptr};
  double* spent[2] = {&times.firstMs, &times.secondMs};
  for (int i = 0; i < 2; ++i) {
    // Repeated for the second instance because creating the first may have changed GL state. The
    // glFinish then keeps work still pending from being charged to the next Instantiate.
    HandOverHostState(0, hostViewport);
    glFinish();
    const Clock::time_point start = Clock::now();
    instances[i] = plugin.Instantiate(viewport);
    *spent[i] = Milliseconds(start, Clock::now());
    // The time is stored before this test, so a failed attempt still leaves its figure in times.
    // Only a failure of the second attempt has an instance to release.
    if (!instances[i]) {
      if (i == 1) plugin.Deinstantiate(instances[0]);
      return Fail(error, "the plugin refused to instantiate (code 18 failed)");
    }
  }
  // Both releases run before either result is tested, so a refusal for one instance does not leave
  // the other alive.
  const bool secondReleased = plugin.Deinstantiate(instances[1]);
  const bool firstReleased = plugin.Deinstantiate(instances[0]);
  if (!firstReleased || !secondReleased) return Fail(error, "the plugin refused to deinstantiate (code 19)");
  return true;
}

namespace {

// The warm-up and measured frames of one size (see FramesPerSize).
void FrameCounts(const BenchSettings& settings, unsigned effectFramesBefore, unsigned& warmup, unsigned& measured) {
  warmup = settings.warmupFrames;
  measured = settings.measuredFrames;
  if (settings.passTimes) {
    const unsigned line = kFramesPerPassLine;
    // With 32 frames before and 5 of warm-up, 37 % 30 is 7, so 23 are added and the warm-up ends
    // at frame 60. The outer remainder turns a full 30 into 0 when the count is already on a
    // boundary.
    warmup += (line - (effectFramesBefore + warmup) % line) % line;
    // Rounds up in integers: 31 becomes 60, 30 stays 30 and 0 stays 0.
    measured = (measured + line - 1) / line * line;
  }
}

}  // namespace

unsigned FramesPerSize(const BenchSettings& settings, unsigned effectFramesBefore) {
  unsigned warmup = 0, measured = 0;
  FrameCounts(settings, effectFramesBefore, warmup, measured);
  return warmup + measured;
}

// On failure the reason already in *error is read back and prefixed with the size, so error must
// not be null.
bool MeasureSize(BenchPlugin& effect, BenchPlugin& baseline, unsigned width, unsigned height,
                 const BenchSettings& settings, BenchSizeResult& result, std::string* error,
                 const std::function<void()>& frameDone) {
  result = BenchSizeResult{};
  result.width = width;
  result.height = height;
  Lane effectLane(effect, settings.gpuReadLag);
  Lane baselineLane(baseline, settings.gpuReadLag);
  Lane* const pair[2] = {&effectLane, &baselineLane};
  const std::string where = std::to_string(width) + "x" + std::to_string(height) + ": ";
  for (Lane* lane : pair)
    if (!StartLane(*lane, width, height, settings, error))
      return Fail(error, where + lane->plugin.role + ": " + *error);

  unsigned warmupFrames = 0, measuredFrames = 0;
  // Taken after StartLane, since the mask warm-up may have moved framesRendered and the boundary
  // depends on the current count.
  FrameCounts(settings, effect.framesRendered, warmupFrames, measuredFrames);
  StderrCapture capture;
  const unsigned total = warmupFrames + measuredFrames;
  for (unsigned n = 0; n < total; ++n) {
    // Pass lines of the warm-up (and of earlier runs) are dropped; the
    // measured frames' lines are kept. Other text goes on to stderr.
    if (settings.passTimes && n == 0 && !capture.Start(error)) return Fail(error, where + *error);
    // With no warm-up, n is 0 here and the capture started just above already covers the measured
    // frames, hence the n > 0.
    if (settings.passTimes && n == warmupFrames && n > 0) {
      std::string rest;
      TakePassLines(capture.Stop(), rest);
      std::fputs(rest.c_str(), stderr);
      if (!capture.Start(error)) return Fail(error, where + *error);
    }
    // Time runs on through the warm-up: after 5 warm-up frames at 30 fps, the first measured frame
    // is at 5 / 30, about 0.167 s.
    const double t = static_cast<double>(n) / settings.fps;
    const FrameClock clock = FrameClock::At(t, settings.bpm);
    // The same picture for both plugins.
    const Image input = settings.picture.Empty() ? RenderPerformer(t, width, height) : settings.picture;
    const bool effectFirst = n % 2 == 0;
    for (int k = 0; k < 2; ++k) {
      Lane& lane = *pair[effectFirst ? k : 1 - k];
      const bool warmUp = n < warmupFrames;
      const std::string frame = (warmUp ? "warm-up frame " + std::to_string(n + 1)
                                        : "measured frame " + std::to_string(n - warmupFrames + 1));
      bool ok = lane.driver.SetInput(input, error);
      if (ok && warmUp) ok = WarmUpFrame(lane, clock, error);
      if (ok && !warmUp) ok = MeasuredFrame(lane, n - warmupFrames, clock, error);
      if (!ok) {
        // Without pass timing nothing was started and Stop returns an empty string, so this path
        // needs no check of its own.
        const std::string captured = capture.Stop();
        std::string rest;
        TakePassLines(captured, rest);
        std::fputs(rest.c_str(), stderr);
        return Fail(error, where + lane.plugin.role + " (" + lane.plugin.name + "), " + frame + ": " + *error);
      }
    }
    if (frameDone) frameDone();
  }
  if (settings.passTimes) {
    // Whatever else was written meanwhile goes on to the real stderr.
    std::string rest;
    result.passLines = TakePassLines(capture.Stop(), rest);
    std::fputs(rest.c_str(), stderr);
    // measuredFrames is a multiple of 30 here, so the division is exact: 60 frames must give 2
    // lines. Any other count fails the size instead of reporting partial means.
    if (result.passLines.size() != measuredFrames / kFramesPerPassLine)
      return Fail(error, where + "expected " + std::to_string(measuredFrames / kFramesPerPassLine) +
                             " \"passes ms\" lines from the effect, read " +
                             std::to_string(result.passLines.size()) +
                             " (was it loaded with FX_PASS_TIMES set?)");
  }

  for (Lane* lane : pair) {
    // Collect has to precede the reads below, which take the timer's final figures.
    lane->timer.Collect();
    lane->samples.gpuMs = lane->timer.Milliseconds();
    lane->samples.gpuNotReadyPolls = lane->timer.NotReadyPolls();
    lane->samples.gpuQueryObjects = lane->timer.RingSize();
    if (!lane->driver.Finish(error)) return Fail(error, where + lane->plugin.role + ": " + *error);
  }
  // Samples are moved only once both lanes have finished, so after an earlier failure result holds
  // its dimensions but no samples.
  result.effect = std::move(effectLane.samples);
  result.baseline = std::move(baselineLane.samples);
  return true;
}

}  // namespace fxhost
