/*
 * Chooses the plugin library to load: an empty request becomes the configured file name joined
 * directly to ExecutableDirectory(), anything else passes unchanged.
 */
#include <string>

#include "commands/Commands.h"
#include "host/HostPlatform.h"

#ifndef FXHOST_DEFAULT_PLUGIN_NAME
#error "FXHOST_DEFAULT_PLUGIN_NAME must name the plugin file shipped next to fxhost"
#endif

namespace fxhost {

std::string DefaultPluginPath() {
  return ExecutableDirectory() + FXHOST_DEFAULT_PLUGIN_NAME;
}

std::string PluginPath(const std::string& requested) {
  return requested.empty() ? DefaultPluginPath() : requested;
}

}  // namespace fxhost
