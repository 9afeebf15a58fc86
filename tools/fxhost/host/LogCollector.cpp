/*
 * Keeps the plugin's messages in one process-wide list behind a lock, so they can arrive on one
 * thread and be read on another.
 */
#include "host/LogCollector.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace fxhost {

namespace {

struct Sink {
  std::mutex mutex;
  std::vector<std::string> lines;
  bool echo = false;
};

// Created on first use, which C++ makes thread-safe, so a message can arrive before any other
// call.
Sink& TheSink() {
  static Sink sink;
  return sink;
}

}  // namespace

void LogCollector::Callback(const char* message) {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  sink.lines.emplace_back(message ? message : "");
  // Printed while the lock is held, so lines.back() is still this message.
  if (sink.echo) std::fprintf(stderr, "[plugin] %s\n", sink.lines.back().c_str());
}

std::vector<std::string> LogCollector::Messages() {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  return sink.lines;
}

std::vector<std::string> LogCollector::Take() {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  return std::exchange(sink.lines, {});
}

void LogCollector::Clear() {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  sink.lines.clear();
}

void LogCollector::SetEcho(bool echo) {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  sink.echo = echo;
}

}  // namespace fxhost
