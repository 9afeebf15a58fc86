#pragma once
// PluginDescription: everything a host's user interface shows about a plugin,
// gathered through plugMain: its identity and its parameter table.
#include <optional>
#include <string>
#include <vector>

#include "host/PluginLoader.h"

namespace fxhost {

struct ParamElement {
  std::string name;
  float value = 0.0f;
};

struct ParamDescription {
  FFUInt32 index = 0;
  std::string name;
  std::optional<std::string> displayName;  // needs an instance
  std::optional<std::string> group;        // code 50; null when the plugin gives none
  std::optional<bool> visible;             // code 45, of the instance when there is one
  FFUInt32 type = FF_TYPE_STANDARD;
  std::optional<ParamRange> range;
  std::vector<ParamElement> elements;      // option parameters only
  float defaultValue = 0.0f;               // float kinds
  std::string defaultText;                 // text and file kinds
  bool IsOption() const { return type == FF_TYPE_OPTION; }
  bool IsTextKind() const { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }
  // The element whose value equals the default, if any.
  const ParamElement* DefaultElement() const;
};

struct PluginIdentity {
  std::string id;    // the 4 identifier bytes, up to the first NUL
  std::string name;  // the 16 name bytes, up to the first NUL
  FFUInt32 apiMajor = 0, apiMinor = 0;
  FFUInt32 type = 0;
  bool hasExtendedInfo = false;
  FFUInt32 versionMajor = 0, versionMinor = 0;
  std::optional<std::string> description;  // absent when the plugin gave null
  std::optional<std::string> about;
};

// Reads the information records. Returns false with the reason in *error.
bool DescribeIdentity(const PluginLoader& plugin, PluginIdentity& identity, std::string* error);

// Reads the parameter table. Display names are asked on `instance` when one
// is given (code 51 is an instance call) and left empty otherwise.
bool DescribeParameters(const PluginLoader& plugin, void* instance,
                        std::vector<ParamDescription>& params, std::string* error);

// "standard", "option", "text", ... for a parameter type code.
std::string ParamTypeName(FFUInt32 type);
// "effect", "source", "mixer".
std::string PluginTypeName(FFUInt32 type);

}  // namespace fxhost
