/*
 * Keeps the host's callback in an atomic, so one thread may set it while another logs, and folds
 * each message to one line before passing it on.
 */
#include "kit/HostLog.h"

#include <atomic>

namespace FFGLLog {
namespace {
std::atomic<Callback> g_callback{nullptr};

std::string OneLine(const std::string& message) {
  std::string line;
  line.reserve(message.size());
  bool pendingBreak = false;
  for (char c : message) {
    if (c == '\n' || c == '\r') {
      pendingBreak = true;
      continue;
    }
    // A space is added only between texts, so "\na\r\nb\n" becomes "a b".
    if (pendingBreak && !line.empty()) line += ' ';
    pendingBreak = false;
    line += c;
  }
  return line;
}
}  // namespace

void SetLogCallback(Callback callback) { g_callback.store(callback); }

void LogToHost(const std::string& message) {
  // Loaded once, so the pointer tested is the one called.
  Callback callback = g_callback.load();
  if (!callback) return;
  const std::string line = OneLine(message);
  // The text is valid only during this call.
  callback(line.c_str());
}
}  // namespace FFGLLog
