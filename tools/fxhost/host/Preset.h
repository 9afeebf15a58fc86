#pragma once
// Presets: a plugin's parameter values as a small JSON file, so that a look
// found once renders again bit for bit (render, sheet and
// bench take --preset FILE):
//   {
//     "plugin": {"id": "ZXBV", "name": "Zel Bloomvale", "version": "1.0"},
//     "parameters": {"Palette": "Ice", "Flower_Size": 0.0340000018, ...}
//   }
// Values are numbers (written with the digits that give back the same
// float) or, for option parameters, element names. Reading is strict: a
// malformed file, a value of the wrong type, a parameter the plugin does
// not have, a value outside its range or a preset of another plugin is an
// error naming the file and the problem, never a silent default.
#include <string>
#include <utility>
#include <vector>

#include "host/ParamAssignment.h"
#include "host/PluginDescription.h"

namespace fxhost {

struct Preset {
  std::string pluginId, pluginName, version;  // as written; empty when absent
  // Parameter name and value, in the file's order; the value as --set takes it.
  std::vector<std::pair<std::string, std::string>> values;
};

// Parses preset text. False with the reason in *error.
bool ParsePreset(const std::string& text, Preset& preset, std::string* error);

enum class PresetReadFailure { kNone, kUnreadable, kMalformed };
// Reads and parses the file at `path`; the reason names the file.
PresetReadFailure ReadPreset(const std::string& path, Preset& preset, std::string* error);

// The preset's values as assignments against the plugin's table (in the
// preset's order). False when the preset names another plugin, or a
// parameter or value the plugin does not have.
bool ResolvePreset(const Preset& preset, const PluginIdentity& identity, const std::vector<ParamDescription>& params,
                   std::vector<ParamAssignment>& assignments, std::string* error);

// "major.minor" of a plugin with extended info, else empty.
std::string PluginVersionText(const PluginIdentity& identity);

// The JSON text of a preset holding `values` (one per parameter of `params`,
// in the parameters' units: an option's element value) of the plugin.
// Parameters that take text are left out.
std::string PresetJson(const PluginIdentity& identity, const std::vector<ParamDescription>& params,
                       const std::vector<float>& values);

}  // namespace fxhost
