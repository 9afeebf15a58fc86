#pragma once
// LiveSession: a plugin rendering continuously on its own thread for
// fxhost serve. The thread owns everything GL (the session's context, the
// live instance, the instance that renders the paused frame) from start to
// end; other threads only exchange small records with it under a mutex, so
// no request waits for a frame.
//
// While playing, the live instance renders frame after frame, its time
// following the wall clock (at most --fps frames a second, or as fast as it
// can). While paused, the frame shown is rendered afresh, the way
// `fxhost render --start T --frames 1` renders it (a new instance, one
// frame at time T), so the command line the page shows gives that very
// frame.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/ParamAssignment.h"
#include "host/PluginDescription.h"

namespace fxhost {

struct LiveSettings {
  std::string plugin;        // the library's path
  std::string input = "performer";
  unsigned width = 640, height = 360;
  std::optional<double> fps;  // none: as fast as it can
  std::string preset;        // a preset file for the first values (empty: the defaults)
  std::vector<std::string> sets;  // --set values after the preset's
  // Load the plugin with FX_PASS_TIMES set and show the "passes ms" lines
  // it prints on stderr (every 30 frames) as per-pass times.
  bool passTimes = false;
};

// One rendered frame, as the page gets it.
struct LiveFrame {
  std::uint64_t number = 0;  // counts from 1; 0: none yet
  double time = 0.0;
  bool still = false;        // the paused frame, rendered afresh
  std::shared_ptr<const std::vector<std::uint8_t>> png;
};

// What the page shows besides the frame.
struct LiveStatus {
  PluginIdentity identity;
  std::string pluginPath;
  std::vector<ParamDescription> params;
  std::vector<float> values;  // one per parameter
  bool playing = true;
  double time = 0.0;
  std::optional<double> fpsTarget;
  double fps = 0.0;           // frames shown per second, over the last second or so
  double frameMs = 0.0;       // the last frame's render time
  unsigned width = 0, height = 0;
  std::string input;
  std::string error;          // the last rendering failure, empty while all is well
  // The newest per-pass times (ms per frame, by pass name), when the plugin prints them.
  std::vector<std::pair<std::string, double>> passTimes;
};

class LiveSession {
 public:
  LiveSession() = default;
  ~LiveSession();
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // Starts the thread and waits until the plugin is loaded and the first
  // values are set. Returns false with the reason in *error and the exit
  // status in *status (the thread is then gone).
  bool Start(const LiveSettings& settings, int* status, std::string* error);
  // Stops rendering; the instances are deinstantiated, the plugin released
  // and the context destroyed on the thread before it ends. False with the
  // reason when the plugin did not hand the host state back on the way out.
  bool Stop(std::string* error);

  // Changes, checked before anything changes: all apply or none. False with
  // a message for the user.
  bool SetValues(const std::vector<std::pair<std::string, std::string>>& values, std::string* error);
  bool SetValuesFromPreset(const std::string& presetText, std::string* error);
  void SetPlaying(bool playing);
  bool Seek(double time, std::string* error);
  bool Resize(unsigned width, unsigned height, std::string* error);

  LiveStatus Status() const;
  LiveFrame Frame() const;
  // The preset of the current values, as JSON text.
  std::string PresetText() const;
  // The render command line that gives the paused frame at the current time
  // and values (fxhost as `executable`).
  std::string CommandLine(const std::string& executable) const;

 private:
  void Run();
  // Asks the plugin which parameters are shown (all of them, or those its
  // visibility events name) and keeps the answers in status_.
  void RefreshVisibility(const PluginLoader& plugin, void* instance, bool everyParameter);
  // Puts resolved values in place for the rendering thread; mutex_ held.
  void ApplyLocked(const std::vector<ParamAssignment>& assignments);

  LiveSettings settings_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_.
  LiveStatus status_;
  LiveFrame frame_;
  bool started_ = false, startFailed_ = false, stopping_ = false;
  int startStatus_ = 0;
  std::string startError_, stopError_;
  bool valuesChanged_ = false, timeChanged_ = false, sizeChanged_ = false;
  std::uint64_t revision_ = 0;  // counts every change
};

}  // namespace fxhost
