/*
 * Turns a plugin's plugMain replies, fetched through a PluginLoader, into plain structs whose
 * strings are copies, so they do not point into the plugin. For the identity, the basic record is
 * required and the extended one optional. For the parameter table, a refused count, name, type or
 * numeric default ends the gathering with a message, while a refused range, group, visibility or
 * element detail only leaves a gap or a fallback value.
 */
#include "host/PluginDescription.h"

#include <cstring>

#include "common/TextHelpers.h"

namespace fxhost {

namespace {

// The record's text fields may fill their array with no terminator, so the scan stops at the
// array's size: a 4-byte field without a NUL gives all 4 characters. The caller's sizeof has to be
// that of the array itself.
std::string FixedText(const char* bytes, size_t size) {
  size_t length = 0;
  while (length < size && bytes[length] != '\0') ++length;
  return std::string(bytes, length);
}

}  // namespace

// Compares floats exactly and takes the first match when values repeat. The pointer goes into
// elements, so it is valid only until that vector changes or goes away.
const ParamElement* ParamDescription::DefaultElement() const {
  for (const ParamElement& element : elements)
    if (element.value == defaultValue) return &element;
  return nullptr;
}

bool DescribeIdentity(const PluginLoader& plugin, PluginIdentity& identity, std::string* error) {
  const PluginInfoStruct* info = plugin.Info();
  if (!info) return Fail(error, "the plugin returned no information record (code 0)");
  identity.id = FixedText(info->PluginUniqueID, sizeof info->PluginUniqueID);
  identity.name = FixedText(info->PluginName, sizeof info->PluginName);
  identity.apiMajor = info->APIMajorVersion;
  identity.apiMinor = info->APIMinorVersion;
  identity.type = info->PluginType;

  const PluginExtendedInfoStruct* extended = plugin.ExtendedInfo();
  identity.hasExtendedInfo = extended != nullptr;
  if (extended) {
    identity.versionMajor = extended->PluginMajorVersion;
    identity.versionMinor = extended->PluginMinorVersion;
    if (extended->Description) identity.description = extended->Description;
    if (extended->About) identity.about = extended->About;
  }
  return true;
}

bool DescribeParameters(const PluginLoader& plugin, void* instance,
                        std::vector<ParamDescription>& params, std::string* error) {
  // Cleared up front and filled in index order, so after a failure at parameter 3 it still holds
  // entries 0 to 2.
  params.clear();
  const std::optional<FFUInt32> count = plugin.ParameterCount();
  if (!count) return Fail(error, "the plugin refused the parameter count (code 4)");

  for (FFUInt32 index = 0; index < *count; ++index) {
    ParamDescription param;
    param.index = index;
    const std::optional<std::string> name = plugin.ParameterName(index);
    if (!name) return Fail(error, "no name for parameter " + std::to_string(index) + " (code 5)");
    param.name = *name;
    const std::optional<FFUInt32> type = plugin.ParameterType(index);
    if (!type) return Fail(error, "no type for parameter " + std::to_string(index) + " (code 15)");
    param.type = *type;

    // The type has to be known before the default is asked for: text kinds answer with a string
    // pointer, the others with the bits of a float. A missing text default becomes an empty
    // string, a missing number ends the gathering.
    if (param.IsTextKind()) {
      param.defaultText = plugin.ParameterDefaultText(index).value_or("");
    } else {
      const std::optional<float> value = plugin.ParameterDefault(index);
      if (!value) return Fail(error, "no default for parameter " + std::to_string(index) + " (code 6)");
      param.defaultValue = *value;
      param.range = plugin.ParameterRange(index);
    }
    if (param.IsOption()) {
      const FFUInt32 elements = plugin.ElementCount(index).value_or(0);
      for (FFUInt32 e = 0; e < elements; ++e) {
        ParamElement element;
        element.name = plugin.ElementName(index, e).value_or("");
        // An element with no value of its own takes its position, so the third one (e = 2) gets
        // 2.0.
        element.value = plugin.ElementValue(index, e).value_or(static_cast<float>(e));
        param.elements.push_back(element);
      }
    }
    if (instance) param.displayName = plugin.DisplayName(instance, index);
    param.group = plugin.Group(index);
    param.visible = plugin.Visible(index, instance);
    params.push_back(std::move(param));
  }
  return true;
}

// A code without a case still gives printable text: an unlisted 7777 becomes "type 7777".
std::string ParamTypeName(FFUInt32 type) {
  switch (type) {
    case FF_TYPE_BOOLEAN: return "boolean";
    case FF_TYPE_EVENT: return "event";
    case FF_TYPE_RED: return "red";
    case FF_TYPE_GREEN: return "green";
    case FF_TYPE_BLUE: return "blue";
    case FF_TYPE_XPOS: return "x";
    case FF_TYPE_YPOS: return "y";
    case FF_TYPE_STANDARD: return "standard";
    case FF_TYPE_OPTION: return "option";
    case FF_TYPE_BUFFER: return "buffer";
    case FF_TYPE_INTEGER: return "integer";
    case FF_TYPE_FILE: return "file";
    case FF_TYPE_TEXT: return "text";
    case FF_TYPE_HUE: return "hue";
    case FF_TYPE_SATURATION: return "saturation";
    case FF_TYPE_BRIGHTNESS: return "brightness";
    case FF_TYPE_ALPHA: return "alpha";
    default: return "type " + std::to_string(type);
  }
}

std::string PluginTypeName(FFUInt32 type) {
  switch (type) {
    case FF_EFFECT: return "effect";
    case FF_SOURCE: return "source";
    case FF_MIXER: return "mixer";
    default: return "type " + std::to_string(type);
  }
}

}  // namespace fxhost
