#pragma once
// LogCollector: a process-wide sink for the plugin's host log. The plugin
// takes a plain function pointer, so the collected lines live in one shared
// place; Callback is what a host hands to SetLogCallback.
#include <string>
#include <vector>

namespace fxhost {

class LogCollector {
 public:
  // The function to pass to the plugin's SetLogCallback.
  static void Callback(const char* message);

  // A copy of every line received since the last Clear/Take.
  static std::vector<std::string> Messages();
  // The collected lines; the collector is empty afterwards.
  static std::vector<std::string> Take();
  static void Clear();

  // When on, every line is also written to stderr as it arrives.
  static void SetEcho(bool echo);
};

}  // namespace fxhost
