#pragma once
// The performance log: with FX_PERF set, or a "perf_on" marker in one of the
// maker's folders, every instance appends one line every 5 seconds to
// perf.log in that folder: viewport, render scale, frame rate, and the mean
// and largest GPU and CPU time per frame. The switch is looked at again every
// 3 seconds, so creating or deleting the marker starts or stops the log.
// GPU times come from a ring of four timestamp pairs that is polled, never
// waited on. When off, a frame costs one clock reading and one comparison.
#include <GL/glew.h>

#include <string>
#include <vector>

namespace perf_log {

// The maker's folders (process-wide; built on first use, and again later
// only while the list is empty).
const std::vector<std::string>& makerFolders();

class PerformanceLog {
 public:
  // Near the start of a frame: decides whether logging is on and starts the
  // frame's measurement.
  void perfBeginFrame();
  // At the end of a successful frame: live viewport size and render scale.
  void perfEndFrame(int width, int height, float scale);
  // Deletes the query objects (made again when needed); the statistics stay.
  void ReleaseGL();

  bool On() const { return on; }
  const std::string& Folder() const { return folder; }

 private:
  void StartWindow(double now);
  void WriteLine(double now, int width, int height, float scale) const;

  static constexpr int kSlots = 4;

  bool on = false;
  std::string folder;
  double nextCheck = 0.0;
  double frameStart = 0.0;
  double windowStart = 0.0;
  double nextWrite = 0.0;
  double cpuTotal = 0.0, cpuMax = 0.0;
  int cpuFrames = 0;
  double gpuTotal = 0.0, gpuMax = 0.0;
  int gpuFrames = 0;
  GLuint timerQueries[2 * kSlots] = {};  // per slot: start stamp, end stamp
  bool queriesMade = false;
  const void* queryContext = nullptr;  // the GL context the queries belong to
  bool pending[kSlots] = {};
  int slot = 0;
  bool gpuThisFrame = false;
};

// For tests: the clock (seconds of a steady clock; null restores the real
// one), the maker's folders, and a fresh process-wide state.
namespace testing {
void SetClock(double (*now)());
void SetMakerFolders(const std::vector<std::string>& folders);
void ResetProcessState();
}  // namespace testing

}  // namespace perf_log
