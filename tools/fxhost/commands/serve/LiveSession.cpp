/*
 * Runs one plugin on a dedicated thread and lets other threads steer it through small records
 * under one mutex. Run opens the input and the plugin, publishes the first status, then loops: it
 * copies the wanted state and takes the change flags, applies size, time and values, renders,
 * publishes a PNG and waits. The public setters edit status_, raise a flag, add one to revision_
 * and notify, so a change reaches the plugin on the next turn. Start comes before everything else,
 * since it blocks until status_ holds the parameters that the setters resolve names against.
 */
#include "commands/serve/LiveSession.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

#include "commands/ExitCodes.h"
#include "commands/bench/PassTimes.h"
#include "common/Image.h"
#include "common/TextHelpers.h"
#include "host/FrameDriver.h"
#include "host/HostPlatform.h"
#include "host/HostSession.h"
#include "host/Preset.h"
#include "media/FrameSource.h"

namespace fxhost {

namespace {

using Clock = std::chrono::steady_clock;

// `text` in single quotes for a POSIX shell.
std::string ShellQuoted(const std::string& text) {
  // Empty text isn't plain, because unquoted it would vanish from the command line instead of
  // being an empty argument.
  bool plain = !text.empty();
  for (const char c : text)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_./:=%,+", c) != nullptr);
  if (plain) return text;
  std::string quoted = "'";
  // A single quote can't be escaped inside single quotes, so the quoting is closed, an escaped
  // quote added and the quoting opened again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Compares bits, not numbers: 0.0 and -0.0 count as different, and a NaN equals an identical NaN,
// so an unchanged NaN isn't taken for a change on every comparison.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Pairs each parameter with the value at the same position, not at the same plugin index. Text
// parameters are left out, as a float can't carry their value.
std::vector<ParamAssignment> AllValues(const std::vector<ParamDescription>& params, const std::vector<float>& values) {
  std::vector<ParamAssignment> all;
  for (size_t i = 0; i < params.size() && i < values.size(); ++i)
    if (!params[i].IsTextKind()) all.push_back({params[i].index, values[i], params[i].name});
  return all;
}

}  // namespace

// What only the rendering thread touches.
class LiveThreadState {
 public:
  // Declared first and so destroyed last, after the frame source.
  HostSession session;
  std::unique_ptr<FrameSource> liveSource;
  InputSpec spec;
  unsigned width = 0, height = 0;
  std::vector<float> applied;  // the values the live instance has
  double time = 0.0;           // the live instance's time
  Clock::time_point lastFrame;
  std::deque<Clock::time_point> shown;  // when frames were published, for the rate
  // Starts at the highest value, which revision_ doesn't reach in practice, so the first paused
  // turn renders.
  std::uint64_t stillRevision = ~0ull;  // the change the shown still belongs to
};

// A destructor can't report the reason, so it's dropped here. After an explicit Stop this finds no
// thread to join and does nothing more.
LiveSession::~LiveSession() {
  std::string ignored;
  Stop(&ignored);
}

// settings_ is written before the thread exists, which is why Run may read it without the mutex.
// Changing it later would need a lock.
bool LiveSession::Start(const LiveSettings& settings, int* status, std::string* error) {
  settings_ = settings;
  thread_ = std::thread([this] { Run(); });
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return started_ || startFailed_; });
  if (startFailed_) {
    *status = startStatus_;
    *error = startError_;
    lock.unlock();
    // After reporting the failure the thread still has its session to take apart, and the join
    // waits for that. It also leaves thread_ unjoinable, so a later Stop passes over it.
    thread_.join();
    return false;
  }
  return true;
}

// Can be called again: the join is skipped and the same result comes back, since stopError_ is
// kept.
bool LiveSession::Stop(std::string* error) {
  {
    // The flag is set under the mutex so that the thread can't test its wait condition, miss the
    // flag and then sleep through the notification. The lock has to be gone before the join,
    // because Run takes the mutex once more as it ends.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopError_.empty()) return Fail(error, stopError_);
  return true;
}

void LiveSession::Run() {
  LiveThreadState state;
  std::string error;
  // Hands the reason to the waiting Start. Each caller returns from Run straight after it, so
  // started_ is never set as well.
  auto fail = [&](int status, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    startFailed_ = true;
    startStatus_ = status;
    startError_ = reason;
    changed_.notify_all();
  };

  // The input first (as render does), then the plugin at the output size.
  if (!ParseInputSpec(settings_.input, state.spec, &error)) return fail(kExitInput, error);
  SourceSettings sourceSettings;
  sourceSettings.width = settings_.width;
  sourceSettings.height = settings_.height;
  // The live input starts over at its end, so playing can go on without limit. The paused frame
  // turns this off for its own source.
  sourceSettings.loop = true;
  state.liveSource = OpenFrameSource(state.spec, sourceSettings, &error);
  if (!state.liveSource) return fail(kExitInput, error);

  // Pipeline plugins of ours time their passes when this is set as they load.
  if (settings_.passTimes) SetEnvironment("FX_PASS_TIMES", "1");
  HostSessionOptions options;
  options.plugin = settings_.plugin;
  options.clock = AnimationClock::kFrameTimes;  // the effect's animation follows the time sent
  options.width = settings_.width;
  options.height = settings_.height;
  options.sets = settings_.sets;
  options.preset = settings_.preset;
  if (const int status = ExitStatusFor(state.session.Open(options, &error))) return fail(status, error);
  PluginIdentity identity;
  if (!DescribeIdentity(state.session.Plugin(), identity, &error)) return fail(kExitPlugin, error);

  // The session's own list, read here without the mutex. status_.params is a copy in the same
  // order, and only that copy gets its visibility updated, so a position i means the same
  // parameter in both.
  const std::vector<ParamDescription>& params = state.session.Parameters();
  std::vector<float> values;
  for (const ParamDescription& p : params) values.push_back(p.defaultValue);
  // Defaults first, then the session's assignments over them in order, so the last one for a
  // parameter wins. They name a parameter by its plugin index, which needn't be its position in
  // the list.
  for (const ParamAssignment& a : state.session.Assignments())
    for (size_t i = 0; i < params.size(); ++i)
      if (params[i].index == a.index) values[i] = a.value;
  state.applied = values;
  state.width = settings_.width;
  state.height = settings_.height;
  state.lastFrame = Clock::now();
  {
    // The whole status is filled in under the same lock that sets started_, so Start can't return
    // while the parameters or values are still missing.
    std::lock_guard<std::mutex> lock(mutex_);
    status_.identity = identity;
    status_.pluginPath = state.session.Plugin().Path();
    status_.params = params;
    status_.values = values;
    status_.fpsTarget = settings_.fps;
    status_.width = state.width;
    status_.height = state.height;
    status_.input = settings_.input;
    started_ = true;
  }
  changed_.notify_all();

  // The pass lines go to a file while the plugin renders; every 30 frames
  // they are read and the rest of what was written goes on to stderr.
  StderrCapture capture;
  bool capturing = settings_.passTimes && capture.Start(&error);
  unsigned framesSinceRead = 0;
  // Ends the current capture, so the caller has to start another to go on capturing. Of several
  // pass lines only the newest is kept. It locks mutex_ itself and mustn't be called with it held.
  auto readPassLines = [&] {
    std::string rest;
    const std::vector<PassTimes> lines = TakePassLines(capture.Stop(), rest);
    std::fputs(rest.c_str(), stderr);
    if (!lines.empty()) {
      std::lock_guard<std::mutex> lock(mutex_);
      status_.passTimes.clear();
      for (int slot = 0; slot < kPassSlots; ++slot) status_.passTimes.emplace_back(kPassNames[slot], lines.back()[slot]);
    }
  };

  bool firstTurn = true;
  while (true) {
    // This turn's requests.
    LiveStatus wanted;
    bool valuesChanged = false, timeChanged = false, sizeChanged = false;
    std::uint64_t revision = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) break;
      wanted = status_;
      valuesChanged = valuesChanged_;
      timeChanged = timeChanged_;
      sizeChanged = sizeChanged_;
      // Copying the state, clearing the flags and noting the revision under one lock makes each
      // change belong to exactly one turn. A change that comes later raises its flag again and
      // differs from this revision, which also ends the wait at the bottom of the loop.
      valuesChanged_ = timeChanged_ = sizeChanged_ = false;
      revision = revision_;
    }
    std::string failure;
    FrameDriver& live = state.session.Driver();
    if (sizeChanged) {
      // A new instance at the new size, and the generated input drawn at it.
      live.Stop();
      SourceSettings resized = sourceSettings;
      resized.width = wanted.width;
      resized.height = wanted.height;
      resized.start = wanted.time;
      std::unique_ptr<FrameSource> source = OpenFrameSource(state.spec, resized, &failure);
      // The steps run in order and stop at the first failure. The old instance is gone by then, so
      // after a failed start the following turns report that there is no instance until another
      // resize succeeds.
      if (source && live.Start(wanted.width, wanted.height, &failure) &&
          live.SetParameters(AllValues(params, wanted.values), &failure)) {
        state.liveSource = std::move(source);
        sourceSettings = resized;
        state.width = wanted.width;
        state.height = wanted.height;
        state.applied = wanted.values;
      }
    }
    if (timeChanged) {
      // Only the source is reopened at the new time. The instance stays, so whatever it has built
      // up from earlier frames carries over a seek while playing.
      state.time = wanted.time;
      SourceSettings seeked = sourceSettings;
      seeked.start = wanted.time;
      seeked.width = state.width;
      seeked.height = state.height;
      if (std::unique_ptr<FrameSource> source = OpenFrameSource(state.spec, seeked, &failure))
        state.liveSource = std::move(source);
    }
    // Sends just the values whose bits differ: with 0.2 and 0.5 applied and 0.2 and 0.7 wanted,
    // only the second goes to the plugin. This happens while paused too, so play goes on with the
    // current values. If one is refused, applied stays as it was and the next change sends all the
    // differences again.
    if (failure.empty() && (valuesChanged || sizeChanged) && live.Started()) {
      for (size_t i = 0; i < params.size(); ++i)
        if (!params[i].IsTextKind() && !SameBits(state.applied[i], wanted.values[i]) &&
            !live.SetParameter(params[i].index, wanted.values[i], &failure))
          break;
      if (failure.empty()) state.applied = wanted.values;
    }
    // What the plugin shows now: after a change it names the parameters whose
    // visibility changed (code 46); a new instance is asked about every one.
    if ((valuesChanged || sizeChanged || firstTurn) && live.Started())
      RefreshVisibility(state.session.Plugin(), live.Instance(), sizeChanged || firstTurn);
    firstTurn = false;

    // Taken after the changes are applied and compared again before the PNG is encoded, so frameMs
    // covers rendering alone.
    const auto started = Clock::now();
    Image picture, output;
    bool rendered = false, still = false;
    double frameTime = state.time;
    if (!failure.empty() || !live.Started()) {
      if (failure.empty()) failure = "the plugin has no instance";
    } else if (wanted.playing) {
      // The live instance, its time following the wall clock.
      state.time += std::chrono::duration<double>(started - state.lastFrame).count();
      // After a seek, or on play after a pause, the exact time asked for replaces the sum. Without
      // this the elapsed interval would be added on top.
      if (timeChanged) state.time = wanted.time;
      frameTime = state.time;
      bool ended = false;
      rendered = state.liveSource->Next(frameTime, picture, &ended, &failure) && !ended &&
                 live.SetInput(picture, &failure) &&
                 live.RenderFrame(FrameClock::At(frameTime), output, &failure);
    } else if (revision != state.stillRevision) {
      // Paused: the frame as `render --start T --frames 1` makes it, from
      // a fresh instance and the input opened at T.
      frameTime = wanted.time;
      SourceSettings atT = sourceSettings;
      atT.start = frameTime;
      atT.width = state.width;
      atT.height = state.height;
      // Without looping, an input that reports its end gives no picture. Nothing is published
      // then, and the previous frame stays.
      atT.loop = false;
      std::unique_ptr<FrameSource> source = OpenFrameSource(state.spec, atT, &failure);
      FrameDriver fresh(state.session.Plugin());
      bool ended = false;
      rendered = source && fresh.Start(state.width, state.height, &failure) &&
                 fresh.SetParameters(AllValues(params, wanted.values), &failure) &&
                 source->Next(frameTime, picture, &ended, &failure) && !ended &&
                 fresh.SetInput(picture, &failure) && fresh.RenderFrame(FrameClock::At(frameTime), output, &failure);
      // The fresh instance is finished whether or not the frame worked. An earlier failure keeps
      // its reason, because Finish gets a place for its own only when rendering went well.
      if (!fresh.Finish(rendered ? &failure : nullptr)) rendered = false;
      still = true;
      // Set after a failure as well, so a frame that can't be rendered isn't tried again on every
      // wake-up. The next change tries again.
      state.stillRevision = revision;
    }
    state.lastFrame = started;
    const double frameMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();

    if (capturing && rendered && ++framesSinceRead >= kFramesPerPassLine) {
      readPassLines();
      framesSinceRead = 0;
      capturing = capture.Start(&error);
    }
    if (rendered) {
      // Encoded before the mutex is taken, as this would otherwise hold up every request that
      // reads the status or the frame.
      auto png = std::make_shared<const std::vector<std::uint8_t>>(EncodePng(output));
      const auto now = Clock::now();
      state.shown.push_back(now);
      while (!state.shown.empty() && now - state.shown.front() > std::chrono::seconds(1)) state.shown.pop_front();
      std::lock_guard<std::mutex> lock(mutex_);
      frame_.number += 1;
      frame_.time = frameTime;
      frame_.still = still;
      frame_.png = std::move(png);
      // A seek or pause that came in during rendering has already put its time in status_. If this
      // frame is at 5.03 s and the user has just asked for 2 s, writing 5.03 here would lose the
      // request.
      if (wanted.playing && !timeChanged_) status_.time = frameTime;
      status_.frameMs = frameMs;
      status_.fps = static_cast<double>(state.shown.size());
      status_.error.clear();
    } else if (!failure.empty()) {
      std::lock_guard<std::mutex> lock(mutex_);
      status_.error = failure;
    }

    // Until the next frame is due (playing) or something changes (paused,
    // or after a failure).
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) break;
    if (!status_.playing || !failure.empty()) {
      if (!status_.playing) status_.fps = 0.0;
      // While paused, waking after 200 ms finds nothing to render unless the revision moved. While
      // playing after a failure, it is the pause between two attempts.
      changed_.wait_for(lock, std::chrono::milliseconds(200),
                        [&] { return stopping_ || revision_ != revision; });
    } else if (settings_.fps) {
      // Counted from the start of the frame, so render and encode time come out of the interval:
      // at 30 fps it's 33.3 ms, and a frame that took 12 ms leaves about 21 ms to wait. A slower
      // frame is already past due and isn't followed by a wait.
      const auto due = started + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(1.0 / *settings_.fps));
      changed_.wait_until(lock, due, [&] { return stopping_ || revision_ != revision; });
    }
  }

  if (capturing) readPassLines();
  // Deinstantiated with the context still current, then the plugin and the
  // context go with the session.
  std::string finishError;
  const bool finished = !state.session.Driver().Started() || state.session.Driver().Finish(&finishError);
  state.liveSource.reset();
  // Stop reads stopError_ only after the join, so the reason has to be stored before the thread
  // ends.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!finished) stopError_ = finishError;
}

// Every name and value is resolved before the first is applied, so one bad entry leaves all values
// as they were. The lock covers both steps.
bool LiveSession::SetValues(const std::vector<std::pair<std::string, std::string>>& values, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ParamAssignment> resolved;
  for (const auto& [name, value] : values) {
    ParamAssignment assignment;
    if (!ResolveAssignment(status_.params, name, value, assignment, error)) return false;
    resolved.push_back(assignment);
  }
  ApplyLocked(resolved);
  return true;
}

// Runs on the rendering thread. The plugin is questioned with the mutex released, so a slow answer
// doesn't hold up requests; the lock is taken only to read the indices and to store the answers.
// If no event list is available, every parameter is asked about.
void LiveSession::RefreshVisibility(const PluginLoader& plugin, void* instance, bool everyParameter) {
  std::vector<FFUInt32> asked;
  const auto events = plugin.TakeEvents(instance);
  if (everyParameter || !events) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const ParamDescription& p : status_.params) asked.push_back(p.index);
  } else {
    for (const auto& [index, flags] : *events)
      if (flags & FF_EVENT_FLAG_VISIBILITY) asked.push_back(index);
  }
  if (asked.empty()) return;
  std::vector<std::pair<FFUInt32, std::optional<bool>>> shown;
  for (const FFUInt32 index : asked) shown.emplace_back(index, plugin.Visible(index, instance));
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [index, visible] : shown)
    for (ParamDescription& p : status_.params)
      if (p.index == index) p.visible = visible;
}

// However many values are given, they make one revision and so one new paused frame. If a
// parameter appears twice, the later value wins.
void LiveSession::ApplyLocked(const std::vector<ParamAssignment>& assignments) {
  for (const ParamAssignment& a : assignments)
    for (size_t i = 0; i < status_.params.size(); ++i)
      if (status_.params[i].index == a.index) status_.values[i] = a.value;
  valuesChanged_ = true;
  ++revision_;
  changed_.notify_all();
}

bool LiveSession::SetValuesFromPreset(const std::string& presetText, std::string* error) {
  Preset preset;
  std::string reason;
  if (!ParsePreset(presetText, preset, &reason)) return Fail(error, "preset: " + reason);
  std::vector<ParamAssignment> resolved;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ResolvePreset(preset, status_.identity, status_.params, resolved, &reason))
    return Fail(error, "preset: " + reason);
  ApplyLocked(resolved);
  return true;
}

void LiveSession::SetPlaying(bool playing) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Asking for the state it's already in isn't a change, so it causes no seek and no new paused
  // frame.
  if (status_.playing == playing) return;
  status_.playing = playing;
  // Play goes on from where it paused; pause shows the frame at that time.
  timeChanged_ = true;
  ++revision_;
  changed_.notify_all();
}

bool LiveSession::Seek(double time, std::string* error) {
  // Checked for finiteness first, since a NaN would pass all the range comparisons. Both ends, 0
  // and 1000000, are accepted.
  if (!std::isfinite(time) || time < 0.0 || time > 1.0e6) return Fail(error, "the time must be 0 to 1000000 s");
  std::lock_guard<std::mutex> lock(mutex_);
  status_.time = time;
  timeChanged_ = true;
  ++revision_;
  changed_.notify_all();
  return true;
}

// True means the size was accepted, not that it's in use: the rendering thread makes the new
// instance later, and a failure there shows up in the status error.
bool LiveSession::Resize(unsigned width, unsigned height, std::string* error) {
  // The performer and colours are drawn at the size; a few thousand pixels a
  // side is all a live page needs.
  if (width < 16 || height < 16 || width > 4096 || height > 4096)
    return Fail(error, "the output size must be 16 to 4096 pixels each way");
  std::lock_guard<std::mutex> lock(mutex_);
  status_.width = width;
  status_.height = height;
  sizeChanged_ = true;
  ++revision_;
  changed_.notify_all();
  return true;
}

LiveStatus LiveSession::Status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

// The copy shares the PNG bytes with the session. They are const and replaced as a whole, so a
// reader keeps its picture intact while newer frames are published.
LiveFrame LiveSession::Frame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frame_;
}

std::string LiveSession::PresetText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return PresetJson(status_.identity, status_.params, status_.values);
}

std::string LiveSession::CommandLine(const std::string& executable) const {
  std::lock_guard<std::mutex> lock(mutex_);
  char start[40];
  // 17 significant digits bring back exactly the same double when read, so the command renders the
  // very time shown. 0.1 is written as 0.10000000000000001.
  std::snprintf(start, sizeof start, "%.17g", status_.time);
  std::string line = ShellQuoted(executable) + " render " + ShellQuoted(status_.pluginPath);
  if (status_.input != "performer") line += " -i " + ShellQuoted(status_.input);
  line += " --size " + SizeText(status_.width, status_.height) + " --start " + start + " --frames 1";
  for (size_t i = 0; i < status_.params.size(); ++i) {
    const ParamDescription& p = status_.params[i];
    const float value = status_.values[i];
    // Values still at their defaults are left out, since render starts from those. No preset is
    // named because everything it changed appears here as a --set.
    if (p.IsTextKind() || SameBits(value, p.defaultValue)) continue;
    std::string text = ShortestFloatText(value);
    // An option's name replaces the number when the bits match. A parameter Blend Mode set to an
    // option Add becomes --set 'Blend Mode=Add', quoted as one argument because of the space.
    for (const ParamElement& e : p.elements)
      if (SameBits(e.value, value)) text = e.name;
    line += " --set " + ShellQuoted(p.name + "=" + text);
  }
  return line + " -o frame.png";
}

}  // namespace fxhost
