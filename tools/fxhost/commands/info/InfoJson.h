#pragma once
// InfoJson: what `fxhost info` prints, as one JSON document (info --json):
// fxhost's version, the plugin's identity, the GL context the probe instance
// ran on, and every parameter with its kind, range, default and elements.
// Works for any FFGL plugin; what a plugin does not give is null.
#include <optional>
#include <string>
#include <vector>

#include "host/PluginDescription.h"

namespace fxhost {

struct InfoDocument {
  std::string pluginPath;
  PluginIdentity identity;
  std::optional<std::string> glRenderer, glVersion;  // absent without a GL context
  std::string noDisplayNames;                        // why display names are missing; empty when shown
  std::vector<ParamDescription> params;
};

std::string InfoJson(const InfoDocument& info);

}  // namespace fxhost
