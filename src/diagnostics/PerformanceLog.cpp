/*
 * Times frames between a begin and an end call and turns them into averaged lines in a text file.
 * The begin call settles whether to measure, using a probe result that instances of the process
 * share, then collects finished GPU stamps and issues the frame's start stamp. The end call issues
 * the matching end stamp, adds the CPU time and, once the window has run out, writes the line and
 * opens the next window. Sums, queries and the folder copy belong to the instance. The end call
 * relies on the start time and GPU flag left by the begin call of the same frame.
 */
#include "diagnostics/PerformanceLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kit/CFFGLPluginInfo.h"
#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"
#include "platform/CurrentContext.h"
#include "platform/MakerFolders.h"

namespace perf_log {
namespace {

constexpr double kCheckEvery = 3.0;     // seconds between looks at the switch
constexpr double kProbeAheadLimit = 10.0;  // a due time further ahead means the clock went back
constexpr double kLineEvery = 5.0;      // seconds per line

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Shared by every instance of the process; used from the host's render thread.
struct Process {
  double (*clock)() = SteadySeconds;
  bool globalOn = false;
  std::string cachedFolder;
  double globalNextProbe = 0.0;
  std::vector<std::string> candidates;
};

Process& Shared() {
  static Process process;  // initialised once, thread-safely
  return process;
}

// The plugin's display name, at most 16 characters; empty without plugin information.
std::string DisplayName() {
  const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
  if (!info) return "";
  const char* name = reinterpret_cast<const char*>(info->GetPluginInfo()->PluginName);
  // A name that fills all 16 characters has no terminator, so the count must stop at 16 before it
  // looks at the next character.
  size_t length = 0;
  while (length < 16 && name[length] != '\0') ++length;
  return std::string(name, length);
}

}  // namespace

const std::vector<std::string>& makerFolders() {
  Process& process = Shared();
  if (process.candidates.empty()) process.candidates = platform::MakerFolderCandidates();
  return process.candidates;
}

// Runs when logging turns on and after each written line. Queries still in flight are left alone,
// so a late GPU result counts in the window that collects it.
void PerformanceLog::StartWindow(double now) {
  windowStart = now;
  nextWrite = now + kLineEvery;
  cpuTotal = cpuMax = 0.0;
  cpuFrames = 0;
  gpuTotal = gpuMax = 0.0;
  gpuFrames = 0;
}

void PerformanceLog::perfBeginFrame() {
  Process& process = Shared();
  const double now = process.clock();
  if (now < nextCheck) {
    if (!on) return;
  } else {
    nextCheck = now + kCheckEvery;
    // The probe is skipped only while the due time lies 0 to 10 seconds ahead. With a due time of
    // 100, a clock at 98 skips it, while 100 or 50 runs it; without the upper limit a clock that
    // went back to 50 would freeze the switch for 50 seconds.
    const bool probeDue = !(now < process.globalNextProbe && process.globalNextProbe <= now + kProbeAheadLimit);
    if (probeDue) {
      // Whichever instance comes first probes for the others, which copy the result below until
      // the next probe is due.
      process.globalNextProbe = now + kCheckEvery;
      process.globalOn = std::getenv("FX_PERF") != nullptr;
      process.cachedFolder.clear();
      for (const std::string& candidate : makerFolders()) {
        // The name is appended without a separator, so a candidate must already end in one.
        if (platform::PathExists(candidate + "perf_on")) {
          process.globalOn = true;
          process.cachedFolder = candidate;
          break;
        }
      }
      // Switched on by the variable alone, no folder holds a marker, so the first candidate takes
      // the log.
      if (process.globalOn && process.cachedFolder.empty() && !makerFolders().empty())
        process.cachedFolder = makerFolders().front();
    }
    folder = process.cachedFolder;
    if (!process.globalOn) {
      on = false;
      return;
    }
    // Only the change from off to on opens a window. Restarting it at each 3-second check would
    // keep moving the 5-second deadline, and no line would ever be written.
    if (!on) {
      StartWindow(now);
      on = true;
    }
  }

  frameStart = now;
  // The GPU is timed in the context the queries were made in; a frame in
  // another context (a host with several outputs) is timed on the CPU only.
  gpuThisFrame = !queriesMade || platform::CurrentGLContext() == queryContext;
  if (!gpuThisFrame) return;
  if (!queriesMade) {
    const void* context = platform::CurrentGLContext();
    glGenQueries(2 * kSlots, timerQueries);
    queriesMade = true;
    queryContext = context;
    for (bool& p : pending) p = false;
    slot = 0;
  }
  // Finished pairs are collected before a slot is reused, so a slot freed here can serve this very
  // frame. Only the end stamp is polled, as it was issued after its start stamp.
  for (int s = 0; s < kSlots; ++s) {
    if (!pending[s]) continue;
    GLint available = 0;
    glGetQueryObjectiv(timerQueries[2 * s + 1], GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) continue;
    GLuint64 start = 0, end = 0;
    glGetQueryObjectui64v(timerQueries[2 * s], GL_QUERY_RESULT, &start);
    glGetQueryObjectui64v(timerQueries[2 * s + 1], GL_QUERY_RESULT, &end);
    pending[s] = false;
    // The stamps are unsigned, so subtracting a later start would wrap to an enormous time; such a
    // pair is dropped.
    if (end > start) {
      const double ms = static_cast<double>(end - start) / 1e6;
      gpuTotal += ms;
      if (ms > gpuMax) gpuMax = ms;
      ++gpuFrames;
    }
  }
  // When the GPU is so far behind that this slot is still pending, the frame gets no stamps. The
  // end call tests the same flag, which keeps each pair whole.
  if (!pending[slot]) {
    glQueryCounter(timerQueries[2 * slot], GL_TIMESTAMP);
    ffglex::debug_labels::Label(GL_QUERY, timerQueries[2 * slot], "performance log: frame start");  // an object once issued
  }
}

void PerformanceLog::perfEndFrame(int width, int height, float scale) {
  if (!on) return;
  const double now = Shared().clock();
  // The queriesMade test also covers a ReleaseGL between the begin and end calls.
  if (gpuThisFrame && queriesMade && !pending[slot]) {
    glQueryCounter(timerQueries[2 * slot + 1], GL_TIMESTAMP);
    ffglex::debug_labels::Label(GL_QUERY, timerQueries[2 * slot + 1], "performance log: frame end");
    pending[slot] = true;
    slot = (slot + 1) % kSlots;
  }
  const double cpuMs = (now - frameStart) * 1000.0;
  ++cpuFrames;
  cpuTotal += cpuMs;
  if (cpuMs > cpuMax) cpuMax = cpuMs;
  if (now < nextWrite) return;
  WriteLine(now, width, height, scale);
  StartWindow(now);
}

void PerformanceLog::WriteLine(double now, int width, int height, float scale) const {
  // Uses the window's real length, not the nominal 5 seconds: 330 frames in 5.5 seconds give 60
  // fps. The lower limit keeps the division finite.
  const double elapsed = std::max(now - windowStart, 0.001);
  const std::tm local = platform::LocalTime(std::time(nullptr));
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string name = DisplayName();
  char line[256];
  // A GPU mean of -1.00 means that no GPU result arrived in this window.
  std::snprintf(line, sizeof line,
                "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
                stamp, name.c_str(), width, height, static_cast<double>(scale) * 100.0, cpuFrames / elapsed,
                gpuFrames > 0 ? gpuTotal / gpuFrames : -1.0, gpuMax, cpuTotal / std::max(cpuFrames, 1), cpuMax);
  // A folder that does not exist is not created: the line is skipped.
  if (std::FILE* file = platform::OpenForAppend(folder + "perf.log")) {
    std::fputs(line, file);
    std::fclose(file);
  }
}

// Names are deleted only in the context that made them; elsewhere they are just forgotten, since
// the same numbers could belong to other queries there. The next measured frame then makes a fresh
// set.
void PerformanceLog::ReleaseGL() {
  if (queriesMade && ffglex::MayDeleteGLNames() && platform::CurrentGLContext() == queryContext)
    glDeleteQueries(2 * kSlots, timerQueries);
  queriesMade = false;
  queryContext = nullptr;
  for (bool& p : pending) p = false;
}

namespace testing {

void SetClock(double (*now)()) { Shared().clock = now ? now : SteadySeconds; }

void SetMakerFolders(const std::vector<std::string>& folders) { Shared().candidates = folders; }

// Leaves the clock as set, and does not touch the instances, which keep their own on flag and next
// check time.
void ResetProcessState() {
  Process& process = Shared();
  process.globalOn = false;
  process.cachedFolder.clear();
  process.globalNextProbe = 0.0;
  process.candidates.clear();
}

}  // namespace testing
}  // namespace perf_log
