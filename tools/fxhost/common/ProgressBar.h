#pragma once
// ProgressBar: "[#######.......]  120/480  14.2 fps  0:25 left" on stderr
// while a long render runs. On a terminal the line is redrawn in place;
// elsewhere (asked for with --progress) a line is printed about once a
// second, so a log stays readable.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace fxhost {

// The text of the bar: `done` of `total` frames (nothing when the total is
// unknown) after `elapsed` seconds, the bar `barWidth` characters wide.
std::string FormatProgress(unsigned done, std::optional<unsigned> total, double elapsed, int barWidth = 24);

class ProgressBar {
 public:
  // Draws nothing unless `enabled`. `terminal`: whether `out` is one.
  ProgressBar(std::FILE* out, bool enabled, bool terminal);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(unsigned done, std::optional<unsigned> total);
  // Draws the final state and ends the line.
  void Finish();
  // Writes `line` (and a newline) to the output; on a terminal the bar is
  // taken off first and drawn again under it, so the two do not mix.
  void Print(const std::string& line);

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(unsigned done, std::optional<unsigned> total);

  std::FILE* out_;
  bool enabled_, terminal_;
  Clock::time_point begin_, lastDrawn_;
  bool drawn_ = false, finished_ = false;
  unsigned drawnDone_ = 0;
  unsigned done_ = 0;
  std::optional<unsigned> total_;
};

}  // namespace fxhost
