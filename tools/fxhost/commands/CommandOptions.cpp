#include "commands/CommandOptions.h"

#include <CLI/CLI.hpp>

namespace fxhost {

CLI::Option* AddPluginArgument(CLI::App& command, std::string& plugin) {
  return command.add_option("PLUGIN", plugin, "Plugin library (default: the plugin next to the fxhost executable)");
}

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

CLI::Option* AddBpmOption(CLI::App& command, double& bpm) {
  return command.add_option("--bpm", bpm, "Tempo sent as beat info (4 beats to the bar)")
      ->check(CLI::Range(0.001, 100000.0))
      ->capture_default_str();
}

}  // namespace fxhost
