#pragma once
// What `fxhost bench --passes` reads: a plugin built on our framework prints,
// when FX_PASS_TIMES is set as it loads, one line every 30 frames on stderr,
//   passes ms: stab 1.234 person 0.000 fields 5.678 hist 0.000 pre 0.000 state 0.000 main 9.1 blit 0.0 debris 0.0
// with the mean GPU time per frame of each pipeline stage over those frames.
// The bench captures stderr while it measures and parses those lines.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace fxhost {

constexpr int kPassSlots = 9;
extern const char* const kPassNames[kPassSlots];
constexpr unsigned kFramesPerPassLine = 30;

using PassTimes = std::array<double, kPassSlots>;

// One "passes ms: ..." line (without its newline); false for anything else.
bool ParsePassLine(const std::string& line, PassTimes& times);

// Splits captured stderr text into the pass lines and everything else.
std::vector<PassTimes> TakePassLines(const std::string& text, std::string& rest);

// The mean of several lines, slot by slot (all zero for none).
PassTimes MeanPassTimes(const std::vector<PassTimes>& lines);

// Redirects this process's stderr (file descriptor 2) into a temporary file
// until Stop, which restores it and returns what was written.
class StderrCapture {
 public:
  StderrCapture() = default;
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  bool Start(std::string* error);
  std::string Stop();

 private:
  int savedStderr_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace fxhost
