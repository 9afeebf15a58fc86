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
#include "PluginLoader.h"

namespace fxhost {

namespace {

struct InfoOptions {
  std::string plugin;
  bool noGL = false;
  unsigned width = 640;
  unsigned height = 360;
};

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

std::string Quoted(const std::optional<std::string>& text) {
  return text ? "\"" + Printable(*text) + "\"" : "(null)";
}

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string RangeColumn(const ParamDescription& param) {
  if (param.IsOption()) return std::to_string(param.elements.size()) + " elements";
  if (param.IsTextKind() || !param.range) return "-";
  return Number(param.range->min) + ".." + Number(param.range->max);
}

std::string DefaultColumn(const ParamDescription& param) {
  if (param.IsTextKind()) return "\"" + Printable(param.defaultText) + "\"";
  if (param.IsOption()) {
    const ParamElement* element = param.DefaultElement();
    return element ? Printable(element->name) : Number(param.defaultValue) + " (no such element)";
  }
  return Number(param.defaultValue);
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

void PrintParameters(const std::vector<ParamDescription>& params) {
  struct Row {
    std::string cells[6];
  };
  std::vector<Row> rows;
  rows.push_back({{"index", "name", "display name", "type", "range", "default"}});
  for (const ParamDescription& param : params) {
    rows.push_back({{std::to_string(param.index), Printable(param.name),
                     param.displayName ? Printable(*param.displayName) : "-",
                     ParamTypeName(param.type) + " (" + std::to_string(param.type) + ")",
                     RangeColumn(param), DefaultColumn(param)}});
  }
  size_t widths[6] = {};
  for (const Row& row : rows)
    for (int c = 0; c < 6; ++c) widths[c] = std::max(widths[c], row.cells[c].size());

  std::printf("\n%zu parameters\n", params.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    std::printf("%*s", static_cast<int>(widths[0]), row.cells[0].c_str());
    for (int c = 1; c < 6; ++c)
      std::printf("  %-*s", c == 5 ? 0 : static_cast<int>(widths[c]), row.cells[c].c_str());
    std::printf("\n");
    if (r == 0) continue;
    const ParamDescription& param = params[r - 1];
    if (!param.IsOption()) continue;
    std::string list;
    for (const ParamElement& element : param.elements) {
      if (!list.empty()) list += " | ";
      list += Number(element.value) + " " + Printable(element.name);
    }
    std::printf("%*s  elements: %s\n", static_cast<int>(widths[0]), "", list.c_str());
  }
}

int RunInfo(const InfoOptions& options) {
  const std::string path = options.plugin.empty() ? DefaultPluginPath() : options.plugin;
  PluginLoader plugin;
  std::string error;
  if (!plugin.Load(path, &error)) {
    std::fprintf(stderr, "fxhost info: %s\n", error.c_str());
    return 1;
  }
  LogCollector::SetEcho(true);
  plugin.SetLogCallback(&LogCollector::Callback);

  PluginIdentity identity;
  if (!DescribeIdentity(plugin, identity, &error)) {
    std::fprintf(stderr, "fxhost info: %s\n", error.c_str());
    return 1;
  }
  if (!plugin.Initialise())
    std::fprintf(stderr, "fxhost info: warning: the plugin refused to initialise (code 34)\n");

  PrintIdentity(plugin, identity);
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
  const bool described = DescribeParameters(plugin, instance, params, &error);
  if (instance) plugin.Deinstantiate(instance);
  if (!described) {
    std::fprintf(stderr, "fxhost info: %s\n", error.c_str());
    return 1;
  }
  PrintParameters(params);
  if (!noDisplayNames.empty())
    std::printf("\ndisplay names not shown: %s\n", noDisplayNames.c_str());
  return 0;
}

}  // namespace

void RegisterInfoCommand(CLI::App& app, int* exitCode) {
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
