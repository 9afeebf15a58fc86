/*
 * Resolves an empty plugin request to the library beside the executable and loads it. Log echo and
 * the collector's callback are set up only after a successful load, so a failed one changes
 * neither.
 */
#include <string>

#include "Commands.h"
#include "HostPlatform.h"
#include "LogCollector.h"
#include "PluginLoader.h"

#ifndef FXHOST_DEFAULT_PLUGIN_NAME
#error "FXHOST_DEFAULT_PLUGIN_NAME must name the plugin file shipped next to fxhost"
#endif

namespace fxhost {

std::string DefaultPluginPath() {
  return ExecutableDirectory() + FXHOST_DEFAULT_PLUGIN_NAME;
}

bool LoadPluginEchoingLog(const std::string& requested, PluginLoader& plugin, std::string* error) {
  const std::string path = requested.empty() ? DefaultPluginPath() : requested;
  if (!plugin.Load(path, error)) return false;
  LogCollector::SetEcho(true);
  plugin.SetLogCallback(&LogCollector::Callback);
  return true;
}

}  // namespace fxhost
