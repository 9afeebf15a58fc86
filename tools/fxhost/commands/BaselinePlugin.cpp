#include <string>

#include "commands/Commands.h"
#include "host/HostPlatform.h"

#ifndef FXHOST_BASELINE_PLUGIN_NAME
#error "FXHOST_BASELINE_PLUGIN_NAME must name the pass-through plugin file shipped next to fxhost"
#endif

namespace fxhost {

std::string DefaultBaselinePluginPath() {
  // The same directory as the default plugin: the one fxhost runs from.
  return ExecutableDirectory() + FXHOST_BASELINE_PLUGIN_NAME;
}

}  // namespace fxhost
