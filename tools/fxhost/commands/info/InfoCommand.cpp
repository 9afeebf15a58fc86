// fxhost info [PLUGIN]: the plugin's identity and its parameter table, as a
// host's user interface would show them; with --json as one JSON document.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/CommandMessages.h"
#include "commands/CommandOptions.h"
#include "commands/Commands.h"
#include "commands/ExitCodes.h"
#include "commands/ParamTable.h"
#include "commands/info/InfoJson.h"
#include "host/HostSession.h"
#include "host/LogCollector.h"
#include "host/PluginDescription.h"
#include "host/PluginLoader.h"

namespace fxhost {

namespace {

constexpr const char* kCommand = "info";

struct InfoOptions {
  std::string plugin;
  bool noGL = false;
  bool json = false;
  unsigned width = 640;
  unsigned height = 360;
};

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

int RunInfo(const InfoOptions& options) {
  // Only the session's library and context: the probe instance below is
  // made through plugMain directly, since its failure is no error here.
  HostSession session;
  std::string error;
  if (session.Load(PluginPath(options.plugin), AnimationClock::kAsInherited, &error) != SessionFailure::kNone)
    return Error(kCommand, kExitPlugin, error);
  PluginLoader& plugin = session.Plugin();

  InfoDocument info;
  info.pluginPath = plugin.Path();
  if (!DescribeIdentity(plugin, info.identity, &error)) return Error(kCommand, kExitPlugin, error);
  if (!plugin.Initialise())
    std::fprintf(stderr, "fxhost info: warning: the plugin refused to initialise (code 34)\n");

  // The text form shows the identity before the GL context is made, so a
  // plugin or driver that crashes there leaves what was known on screen.
  if (!options.json) {
    PrintIdentity(plugin, info.identity);
    std::fflush(stdout);
  }

  // Display names are an instance call, so they need a GL context and an instance.
  void* instance = nullptr;
  if (options.noGL) {
    info.noDisplayNames = "--no-gl given";
  } else if (session.CreateContext(&error) != SessionFailure::kNone) {
    info.noDisplayNames = error;
  } else {
    const GLContext* context = session.Context();
    info.glRenderer = context->Renderer();
    info.glVersion = context->Version();
    if (!options.json) {
      std::printf("GL           %s, %s\n", context->Renderer().c_str(), context->Version().c_str());
      std::fflush(stdout);
    }
    LogCollector::Clear();
    const FFGLViewportStruct viewport{0, 0, options.width, options.height};
    instance = plugin.Instantiate(viewport);
    if (!instance) {
      info.noDisplayNames = "the plugin refused to instantiate on " + context->Renderer() + " (code 18 failed";
      info.noDisplayNames += LogCollector::Messages().empty() ? ")" : "; see its log above)";
    }
  }

  const bool described = DescribeParameters(plugin, instance, info.params, &error);
  if (instance) plugin.Deinstantiate(instance);
  if (!described) return Error(kCommand, kExitPlugin, error);
  if (options.json) {
    const std::string text = InfoJson(info);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitSuccess;
  }
  PrintParameterTable(info.params);
  if (!info.noDisplayNames.empty())
    std::printf("\ndisplay names not shown: %s\n", info.noDisplayNames.c_str());
  return kExitSuccess;
}

}  // namespace

void RegisterInfoCommand(CLI::App& app, int* exitCode) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand(kCommand, "Print the plugin's identity and parameter table");
  AddPluginArgument(*command, options->plugin);
  command->add_flag("--json", options->json,
                    "Print the identity and the parameter table as one JSON document, with fxhost's version");
  command->add_flag("--no-gl", options->noGL,
                    "Do not create a GL context or an instance (no display names)");
  command->add_option("--width", options->width, "Viewport width of the probe instance")
      ->check(CLI::Range(1u, 16384u));
  command->add_option("--height", options->height, "Viewport height of the probe instance")
      ->check(CLI::Range(1u, 16384u));
  command->callback([options, exitCode]() { *exitCode = RunInfo(*options); });
}

}  // namespace fxhost
