#include <string>

#include "Commands.h"

#ifndef FXHOST_BASELINE_PLUGIN_NAME
#error "FXHOST_BASELINE_PLUGIN_NAME must name the pass-through plugin file shipped next to fxhost"
#endif

namespace fxhost {

std::string DefaultBaselinePluginPath() {
  // The same directory as the default plugin: the one fxhost runs from.
  const std::string plugin = DefaultPluginPath();
  return plugin.substr(0, plugin.rfind('/') + 1) + FXHOST_BASELINE_PLUGIN_NAME;
}

}  // namespace fxhost
