/*
 * Reads and writes presets, JSON objects that hold a plugin's identity and its parameter values by
 * name. ReadPreset loads a file and hands the text to ParsePreset, which checks the structure
 * alone and keeps each value as text. ResolvePreset then checks the plugin id and matches names
 * and values against the real parameter table. PresetJson goes the other way, from current values
 * to text. The ordered JSON type keeps members in sequence in both directions.
 */
#include "host/Preset.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/TextHelpers.h"

namespace fxhost {

namespace {

using Json = nlohmann::ordered_json;

// An absent member counts as success and leaves out untouched; a member of another type is an
// error.
bool StringMember(const Json& object, const char* key, std::string& out, std::string* error) {
  const auto found = object.find(key);
  if (found == object.end()) return true;
  if (!found->is_string()) return Fail(error, std::string("\"") + key + "\" must be a string");
  out = found->get<std::string>();
  return true;
}

}  // namespace

bool ParsePreset(const std::string& text, Preset& preset, std::string* error) {
  preset = {};
  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::exception& e) {  // malformed text, or a number beyond a double
    return Fail(error, std::string("not JSON: ") + e.what());
  }
  if (!document.is_object()) return Fail(error, "a preset is a JSON object with \"parameters\"");
  // Rejecting unknown names catches a misspelt "parameters" by name. This covers the top level
  // only; extra members inside "plugin" are ignored.
  for (const auto& member : document.items())
    if (member.key() != "plugin" && member.key() != "parameters")
      return Fail(error, "unknown member \"" + member.key() + "\" (a preset has \"plugin\" and \"parameters\")");
  const auto plugin = document.find("plugin");
  if (plugin != document.end()) {
    if (!plugin->is_object()) return Fail(error, "\"plugin\" must be an object");
    if (!StringMember(*plugin, "id", preset.pluginId, error) ||
        !StringMember(*plugin, "name", preset.pluginName, error) ||
        !StringMember(*plugin, "version", preset.version, error))
      return false;
  }
  const auto parameters = document.find("parameters");
  if (parameters == document.end() || !parameters->is_object())
    return Fail(error, "\"parameters\" must be an object of parameter names and values");
  for (const auto& member : parameters->items()) {
    const Json& value = member.value();
    if (value.is_number()) {
      const double number = value.get<double>();
      if (!std::isfinite(number)) return Fail(error, "parameter \"" + member.key() + "\": not a finite number");
      // Seventeen significant digits are enough to read back the same double: 0.05 becomes
      // "0.050000000000000003". The longest results, such as "-1.2345678901234567e-308", take 24
      // characters and a NUL, well within 40.
      char textValue[40];
      std::snprintf(textValue, sizeof textValue, "%.17g", number);
      preset.values.emplace_back(member.key(), textValue);
    } else if (value.is_string()) {
      preset.values.emplace_back(member.key(), value.get<std::string>());
    } else {
      return Fail(error, "parameter \"" + member.key() + "\": the value must be a number or an element name, not " +
                             std::string(value.type_name()));
    }
  }
  return true;
}

PresetReadFailure ReadPreset(const std::string& path, Preset& preset, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    Fail(error, "cannot read the preset '" + path + "'");
    return PresetReadFailure::kUnreadable;
  }
  // A preset is a few kilobytes; anything far larger is no preset.
  constexpr std::streamsize kLargest = 1 << 20;
  std::ostringstream text;
  text << file.rdbuf();
  // Exactly 1048576 bytes still passes. An empty file passes too and is then reported by
  // ParsePreset as malformed, not as unreadable.
  if (file.bad() || text.str().size() > static_cast<size_t>(kLargest)) {
    Fail(error, "the preset '" + path + "' is unreadable or larger than 1 MiB");
    return PresetReadFailure::kUnreadable;
  }
  std::string reason;
  if (!ParsePreset(text.str(), preset, &reason)) {
    Fail(error, "preset '" + path + "': " + reason);
    return PresetReadFailure::kMalformed;
  }
  return PresetReadFailure::kNone;
}

// Versions 2 and 5 give "2.5". The empty result tells PresetJson to leave the version out.
std::string PluginVersionText(const PluginIdentity& identity) {
  if (!identity.hasExtendedInfo) return "";
  return std::to_string(identity.versionMajor) + "." + std::to_string(identity.versionMinor);
}

bool ResolvePreset(const Preset& preset, const PluginIdentity& identity, const std::vector<ParamDescription>& params,
                   std::vector<ParamAssignment>& assignments, std::string* error) {
  // A preset without an id is accepted for any plugin. The name serves only the message, and the
  // version is not compared.
  if (!preset.pluginId.empty() && preset.pluginId != identity.id)
    return Fail(error, "the preset is for plugin '" + preset.pluginId + "' (" + preset.pluginName +
                           "), not for '" + identity.id + "' (" + identity.name + ")");
  for (const auto& [name, value] : preset.values) {
    ParamAssignment assignment;
    if (!ResolveAssignment(params, name, value, assignment, error)) return false;
    // Results are appended to what the caller passed in, and those resolved before a failure stay
    // there, so use the list only when this returns true.
    assignments.push_back(assignment);
  }
  return true;
}

std::string PresetJson(const PluginIdentity& identity, const std::vector<ParamDescription>& params,
                       const std::vector<float>& values) {
  Json parameters = Json::object();
  // values[i] belongs to params[i]; if the lists differ in length, the surplus is left out.
  for (size_t i = 0; i < params.size() && i < values.size(); ++i) {
    const ParamDescription& param = params[i];
    // JSON has no form for NaN or infinity, so such values are skipped along with text parameters.
    if (param.IsTextKind() || !std::isfinite(values[i])) continue;
    const ParamElement* element = nullptr;
    // The match is exact, and the last element wins when several share the value.
    for (const ParamElement& e : param.elements)
      if (e.value == values[i]) element = &e;
    // Everything else is written as a number by way of its text. A float 0.05 widened straight to
    // double would appear as 0.05000000074505806; parsed from "0.05" it stays 0.05.
    if (param.IsOption() && element) {
      parameters[param.name] = element->name;
    } else {
      // The shortest text that reads back as the same float, as a JSON number.
      parameters[param.name] = Json::parse(ShortestFloatText(values[i]));
    }
  }
  Json plugin = {{"id", identity.id}, {"name", identity.name}};
  const std::string version = PluginVersionText(identity);
  if (!version.empty()) plugin["version"] = version;
  const Json document = {{"plugin", plugin}, {"parameters", parameters}};
  return document.dump(2) + "\n";
}

}  // namespace fxhost
