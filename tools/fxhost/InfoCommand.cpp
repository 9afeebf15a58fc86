// fxhost info [PLUGIN]: the plugin's identity and its parameter table, as a
// host's user interface would show them.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "GLContext.h"
#include "LogCollector.h"
#include "PluginDescription.h"
#include "ParamTable.h"
#include "PluginLoader.h"

namespace fxhost {

namespace {

struct InfoOptions {
  std::string plugin;
  bool noGL = false;
  unsigned width = 640;
  unsigned height = 360;
};

// Only a present text gets quotes, so an absent one stays distinct from a text that happens to
// read (null).
std::string Quoted(const std::optional<std::string>& text) {
  return text ? "\"" + Printable(*text) + "\"" : "(null)";
}

void PrintIdentity(const PluginLoader& plugin, const PluginIdentity& id) {
  std::printf("plugin       %s\n", plugin.Path().c_str());
  std::printf("id           %s\n", Printable(id.id).c_str());
  std::printf("name         %s\n", Printable(id.name).c_str());
  std::printf("API version  %u.%u\n", id.apiMajor, id.apiMinor);
  if (id.hasExtendedInfo) {
    std::printf("version      %u.%u\n", id.versionMajor, id.versionMinor);
  } else {
    std::printf("version      (no extended information record)\n");
  }
  std::printf("type         %s (%u)\n", PluginTypeName(id.type).c_str(), id.type);
  std::printf("description  %s\n", Quoted(id.description).c_str());
  std::printf("about        %s\n", Quoted(id.about).c_str());
}

// Returns 1 when loading, reading the identity or describing the parameters fails. A refused
// initialisation is only a warning, and a missing context or instance only costs the display
// names: the reason is kept in noDisplayNames and printed after the table.
int RunInfo(const InfoOptions& options) {
  PluginLoader plugin;
  std::string error;
  if (!LoadPluginEchoingLog(options.plugin, plugin, &error)) {
    std::fprintf(stderr, "fxhost info: %s\n", error.c_str());
    return 1;
  }

  PluginIdentity identity;
  // The identity is read before Initialise, so it can still be printed for a plugin that then
  // refuses to initialise.
  if (!DescribeIdentity(plugin, identity, &error)) {
    std::fprintf(stderr, "fxhost info: %s\n", error.c_str());
    return 1;
  }
  if (!plugin.Initialise())
    std::fprintf(stderr, "fxhost info: warning: the plugin refused to initialise (code 34)\n");

  PrintIdentity(plugin, identity);
  // Flushed so that the identity is already out before GL and plugin code runs, which keeps it
  // ahead of warnings and log lines when stdout is buffered.
  std::fflush(stdout);

  // Display names are an instance call, so they need a GL context and an instance.
  std::unique_ptr<GLContext> context;
  void* instance = nullptr;
  std::string noDisplayNames;
  if (options.noGL) {
    noDisplayNames = "--no-gl given";
  } else {
    context = GLContext::Create(&error);
    if (!context) {
      noDisplayNames = error;
    } else {
      std::printf("GL           %s, %s\n", context->Renderer().c_str(), context->Version().c_str());
      std::fflush(stdout);
      // Emptied so that the check below sees only messages logged during this Instantiate call;
      // they decide whether the reason points the user to the log.
      LogCollector::Clear();
      const FFGLViewportStruct viewport{0, 0, options.width, options.height};
      instance = plugin.Instantiate(viewport);
      if (!instance) {
        noDisplayNames = "the plugin refused to instantiate on " + context->Renderer() + " (code 18 failed";
        noDisplayNames += LogCollector::Messages().empty() ? ")" : "; see its log above)";
      }
    }
  }

  std::vector<ParamDescription> params;
  // Runs with a null instance too, after --no-gl or a failed attempt.
  const bool described = DescribeParameters(plugin, instance, params, &error);
  // Done before the result is checked, so the failing return also leaves no instance behind, and
  // while the GL context still exists.
  if (instance) plugin.Deinstantiate(instance);
  if (!described) {
    std::fprintf(stderr, "fxhost info: %s\n", error.c_str());
    return 1;
  }
  PrintParameterTable(params);
  if (!noDisplayNames.empty())
    std::printf("\ndisplay names not shown: %s\n", noDisplayNames.c_str());
  return 0;
}

}  // namespace

void RegisterInfoCommand(CLI::App& app, int* exitCode) {
  // The parser writes into these options after this function has returned, and the callback reads
  // them later still. The pointer copied into the lambda keeps them alive until then; exitCode
  // must likewise outlive the parse.
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand("info", "Print the plugin's identity and parameter table");
  command->add_option("PLUGIN", options->plugin,
                      "Plugin library (default: the plugin next to the fxhost executable)");
  command->add_flag("--no-gl", options->noGL,
                    "Do not create a GL context or an instance (no display names)");
  command->add_option("--width", options->width, "Viewport width of the probe instance")
      ->check(CLI::Range(1u, 16384u));
  command->add_option("--height", options->height, "Viewport height of the probe instance")
      ->check(CLI::Range(1u, 16384u));
  command->callback([options, exitCode]() { *exitCode = RunInfo(*options); });
}

}  // namespace fxhost
