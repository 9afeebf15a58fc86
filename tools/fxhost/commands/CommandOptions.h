#pragma once
// The options several commands take. Each Add* registers one on a command
// with its name, help, checks and default, filling the variable it is given,
// and returns it for what only that command adds (excludes, a stricter
// check). A help that differs by command is built from its shared wording.
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace fxhost {

// PLUGIN, the plugin library (empty: the one next to fxhost, see PluginPath).
CLI::Option* AddPluginArgument(CLI::App& command, std::string& plugin);

// The help of --set as commands that take parameters by name show it:
// NAME=VALUE, then `target` (whose parameters, as " for every tile"; empty
// for the plugin's), then how a parameter and its value are named.
std::string SetHelp(const std::string& target = "");
// --set NAME=VALUE, repeatable, into `sets`.
CLI::Option* AddSetOption(CLI::App& command, std::vector<std::string>& sets, const std::string& help = SetHelp());

// The help of --preset: the file's form, then `target` as in SetHelp, then
// that its values come before --set's.
std::string PresetHelp(const std::string& target = "");
// --preset FILE into `preset`.
CLI::Option* AddPresetOption(CLI::App& command, std::string& preset, const std::string& help = PresetHelp());

// --progress into `progress`. `counted` says what the bar counts when it is
// more than frames ("sizes x frames"); empty for frames.
CLI::Option* AddProgressFlag(CLI::App& command, bool& progress, const std::string& counted = "");

// --bpm, the tempo sent as beat info, into `bpm` (its value is the default).
CLI::Option* AddBpmOption(CLI::App& command, double& bpm);

// --gl-debug into `glDebug`; the command's callback then runs it through
// RunWithGLDebug.
CLI::Option* AddGlDebugFlag(CLI::App& command, bool& glDebug);

// Runs `run`, the work of `command`, and returns its exit status. With
// `glDebug`, the contexts made meanwhile are debug contexts, and every GL
// error or high-severity message is printed on stderr as it comes ("fxhost
// COMMAND: GL debug message: source ..., type ..., id ..., severity ...:
// TEXT"); a run that succeeded then fails with kExitFailed and a line that
// counts them, while a run that failed keeps its own status.
int RunWithGLDebug(const char* command, bool glDebug, const std::function<int()>& run);

}  // namespace fxhost
