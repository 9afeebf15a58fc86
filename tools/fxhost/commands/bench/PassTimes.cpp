/*
 * Captures stderr in a temporary file and sorts its text into parsed pass lines and the rest.
 * StderrCapture swaps descriptor 2 itself, so output written by a plugin in this process is caught
 * too, and TakePassLines then works on the text Stop returns.
 */
#include "commands/bench/PassTimes.h"

#include <unistd.h>

#include <sstream>

namespace fxhost {

const char* const kPassNames[kPassSlots] = {"stab", "person", "fields", "hist", "pre", "state", "main", "blit", "debris"};

// The names must come in kPassNames order with nothing after the last value. A line rejected
// midway leaves the earlier slots of times written.
bool ParsePassLine(const std::string& line, PassTimes& times) {
  static const std::string kPrefix = "passes ms:";
  if (line.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  std::istringstream fields(line.substr(kPrefix.size()));
  for (int slot = 0; slot < kPassSlots; ++slot) {
    std::string name;
    double value = 0.0;
    if (!(fields >> name >> value) || name != kPassNames[slot]) return false;
    times[static_cast<size_t>(slot)] = value;
  }
  std::string extra;
  return !(fields >> extra);
}

// Lines kept in rest all end in a newline, even if the last one had none.
std::vector<PassTimes> TakePassLines(const std::string& text, std::string& rest) {
  std::vector<PassTimes> lines;
  rest.clear();
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    PassTimes times{};
    if (ParsePassLine(line, times))
      lines.push_back(times);
    else
      rest += line + "\n";
  }
  return lines;
}

PassTimes MeanPassTimes(const std::vector<PassTimes>& lines) {
  PassTimes mean{};
  for (const PassTimes& line : lines)
    for (size_t k = 0; k < mean.size(); ++k) mean[k] += line[k];
  if (!lines.empty())
    for (double& value : mean) value /= static_cast<double>(lines.size());
  return mean;
}

StderrCapture::~StderrCapture() { Stop(); }

bool StderrCapture::Start(std::string* error) {
  // A capture already running is kept, along with its text.
  if (file_) return true;
  // Sends text buffered so far to the real stderr before the descriptor is switched.
  std::fflush(stderr);
  file_ = std::tmpfile();
  savedStderr_ = file_ ? dup(STDERR_FILENO) : -1;
  if (!file_ || savedStderr_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
    if (savedStderr_ >= 0) close(savedStderr_);
    if (file_) std::fclose(file_);
    savedStderr_ = -1;
    file_ = nullptr;
    if (error) *error = "cannot capture stderr for the pass times";
    return false;
  }
  return true;
}

std::string StderrCapture::Stop() {
  if (!file_) return {};
  // Must come before dup2, while descriptor 2 still leads to the file, or buffered text would miss
  // the capture.
  std::fflush(stderr);
  dup2(savedStderr_, STDERR_FILENO);
  close(savedStderr_);
  savedStderr_ = -1;
  std::string text;
  std::rewind(file_);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
  std::fclose(file_);
  file_ = nullptr;
  return text;
}

}  // namespace fxhost
