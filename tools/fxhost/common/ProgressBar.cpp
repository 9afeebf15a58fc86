/*
 * Shows the progress of a job as a bar redrawn in place on a terminal, or as separate lines in a
 * log. Update stores the latest counts and limits how often they are drawn; Finish and Print draw
 * from the stored counts without that limit. Draw measures the time since construction and has
 * FormatProgress build the text.
 */
#include "common/ProgressBar.h"

#include <algorithm>
#include <cmath>

namespace fxhost {

namespace {

// Rounding comes before the split, so 59.6 gives 1:00 and not 0:60; 3725 gives 1:02:05.
std::string Clock(double seconds) {
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

}  // namespace

std::string FormatProgress(unsigned done, std::optional<unsigned> total, double elapsed, int barWidth) {
  std::string text;
  const double rate = elapsed > 0.0 ? done / elapsed : 0.0;
  char figures[96];
  if (total && *total > 0) {
    // With 50 of 200 done in 10 seconds and a barWidth of 20, this draws 5 marks, 5.0 fps and 150
    // / 5 = 0:30 left. Flooring keeps the bar from looking full before the end.
    const double fraction = std::min(1.0, static_cast<double>(done) / *total);
    const int filled = static_cast<int>(std::floor(fraction * barWidth));
    text = "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(barWidth - filled), '.') + "]";
    std::snprintf(figures, sizeof figures, "  %u/%u  %.1f fps", done, *total, rate);
    text += figures;
    if (done >= *total) {
      text += "  " + Clock(elapsed) + " taken";
    } else if (rate > 0.0) {
      text += "  " + Clock((*total - done) / rate) + " left";
    }
  } else {
    std::snprintf(figures, sizeof figures, "%u frames  %.1f fps  %s", done, rate, Clock(elapsed).c_str());
    text = figures;
  }
  return text;
}

// Members initialise in declaration order, so begin_ must be declared before lastDrawn_.
ProgressBar::ProgressBar(std::FILE* out, bool enabled, bool terminal)
    : out_(out), enabled_(enabled), terminal_(terminal), begin_(Clock::now()), lastDrawn_(begin_) {}

ProgressBar::~ProgressBar() {
  // A render that stopped early leaves its last state on its own line.
  if (drawn_ && !finished_ && terminal_) std::fputc('\n', out_);
}

void ProgressBar::Update(unsigned done, std::optional<unsigned> total) {
  // Stored ahead of both early returns, so Finish can still show a count that the interval held
  // back.
  done_ = done;
  total_ = total;
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  const auto interval = terminal_ ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
  if (drawn_ && now - lastDrawn_ < interval) return;
  lastDrawn_ = now;
  Draw(done, total);
}

void ProgressBar::Finish() {
  if (!enabled_ || finished_) return;
  // A log already holds the last line when nothing happened since.
  if (terminal_ || !drawn_ || drawnDone_ != done_) Draw(done_, total_);
  if (terminal_) std::fputc('\n', out_);
  finished_ = true;
}

void ProgressBar::Print(const std::string& line) {
  const bool barShown = enabled_ && terminal_ && drawn_ && !finished_;
  // The bar ends without a newline, so it is wiped, the line takes its place and Draw puts the bar
  // back below.
  if (barShown) std::fputs("\r\033[K", out_);
  std::fprintf(out_, "%s\n", line.c_str());
  if (barShown) {
    Draw(done_, total_);
  } else {
    std::fflush(out_);
  }
}

void ProgressBar::Draw(unsigned done, std::optional<unsigned> total) {
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin_).count();
  const std::string text = FormatProgress(done, total, elapsed);
  if (terminal_) {
    // Back to the line start, and clear what a longer earlier line left.
    std::fprintf(out_, "\r%s\033[K", text.c_str());
  } else {
    std::fprintf(out_, "%s\n", text.c_str());
  }
  // Without the flush a bar that ends in no newline could wait in the buffer unseen.
  std::fflush(out_);
  drawn_ = true;
  drawnDone_ = done;
}

}  // namespace fxhost
