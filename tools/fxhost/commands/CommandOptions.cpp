/*
 * Registers shared options on a CLI11 command and runs a command's work under GL debug reporting.
 * The options bind to the caller's variables by reference and CLI11 fills them while parsing, so
 * those variables must outlive the parse. For a debug run, RunWithGLDebug installs a handler that
 * prints messages and counts them in file-level atomics, then turns a success into a failure if
 * the count is not zero.
 */
#include "commands/CommandOptions.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdio>

#include "commands/CommandMessages.h"
#include "commands/ExitCodes.h"
#include "host/GLDebugOutput.h"

namespace fxhost {

namespace {

// What the GL debug handler prints for: the running command and the count.
std::atomic<const char*> gDebugCommand{""};
// Atomic, since a GL may deliver debug messages from a thread of its own.
std::atomic<unsigned> gDebugMessages{0};

void PrintGLDebugMessage(const GLDebugMessage& message) {
  ++gDebugMessages;
  std::fprintf(stderr, "fxhost %s: GL debug message: %s\n", gDebugCommand.load(),
               DescribeGLDebugMessage(message).c_str());
}

}  // namespace

CLI::Option* AddPluginArgument(CLI::App& command, std::string& plugin) {
  return command.add_option("PLUGIN", plugin, "Plugin library (default: the plugin next to the fxhost executable)");
}

// The target is joined on directly, so it brings its own leading space.
std::string SetHelp(const std::string& target) {
  return "NAME=VALUE" + target +
         ": a parameter by name or display name; a number, or an option's element name or index (repeatable)";
}

CLI::Option* AddSetOption(CLI::App& command, std::vector<std::string>& sets, const std::string& help) {
  return command.add_option("--set", sets, help);
}

std::string PresetHelp(const std::string& target) {
  return "A preset file (JSON: parameter names to values)" + target + ": its values first, then --set's";
}

CLI::Option* AddPresetOption(CLI::App& command, std::string& preset, const std::string& help) {
  return command.add_option("--preset", preset, help);
}

CLI::Option* AddProgressFlag(CLI::App& command, bool& progress, const std::string& counted) {
  return command.add_flag("--progress", progress,
                          "Show progress" + (counted.empty() ? std::string() : " (" + counted + ")") +
                              " on stderr even when it is no terminal (it is shown on a terminal anyway)");
}

// capture_default_str puts the value bpm holds at this moment into the help, so the caller sets
// its default before this call.
CLI::Option* AddBpmOption(CLI::App& command, double& bpm) {
  return command.add_option("--bpm", bpm, "Tempo sent as beat info (4 beats to the bar)")
      ->check(CLI::Range(0.001, 100000.0))
      ->capture_default_str();
}

CLI::Option* AddGlDebugFlag(CLI::App& command, bool& glDebug) {
  return command.add_flag("--gl-debug", glDebug,
                          "Run on a GL debug context: print every GL error or high-severity message on stderr "
                          "(its source, type, id and text) and exit with status 1 if there was one");
}

int RunWithGLDebug(const char* command, bool glDebug, const std::function<int()>& run) {
  if (!glDebug) return run();
  gDebugCommand = command;
  // Reset before the handler goes in, so the count covers this run alone.
  gDebugMessages = 0;
  SetGLDebugHandler(&PrintGLDebugMessage);
  const int status = run();
  SetGLDebugHandler(nullptr);
  const unsigned messages = gDebugMessages.load();
  // With 2 messages, a run that returned 3 still returns 3, while one that returned 0 now returns
  // 1.
  if (messages == 0 || status != kExitSuccess) return status;
  return Error(command, kExitFailed,
               "the GL reported " + std::to_string(messages) + " error" + (messages == 1 ? "" : "s") +
                   " or high-severity message" + (messages == 1 ? "" : "s") + " (--gl-debug)");
}

}  // namespace fxhost
