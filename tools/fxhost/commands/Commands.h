#pragma once
// The fxhost subcommands. Each Register* adds its subcommand to the app; the
// subcommand's callback runs it and stores its exit status in *exitCode.
#include <string>

namespace CLI {
class App;
}

namespace fxhost {

// The plugin used when a command is given none: the built plugin library that
// sits next to the fxhost executable.
std::string DefaultPluginPath();
// The plugin library a command was given, or DefaultPluginPath() when none.
std::string PluginPath(const std::string& requested);
// The baseline `bench` measures against: the pass-through plugin next to fxhost.
std::string DefaultBaselinePluginPath();

void RegisterInfoCommand(CLI::App& app, int* exitCode);
void RegisterRenderCommand(CLI::App& app, int* exitCode);
void RegisterSheetCommand(CLI::App& app, int* exitCode);
void RegisterBenchCommand(CLI::App& app, int* exitCode);
void RegisterServeCommand(CLI::App& app, int* exitCode);

}  // namespace fxhost
