/*
 * Builds the JSON text of `info --json` from an InfoDocument that the caller has already filled;
 * nothing here talks to the plugin or to GL. InfoJson writes the document from top to bottom into
 * one JsonWriter and passes it by reference to the helpers, each of which adds one complete value
 * or object. A helper that writes a bare value must therefore be called straight after the Key it
 * belongs to.
 */
#include "commands/info/InfoJson.h"

#include "common/FxhostVersion.h"
#include "common/JsonWriter.h"

namespace fxhost {

namespace {

void OptionalString(JsonWriter& json, const std::optional<std::string>& text) {
  if (text) {
    json.String(*text);
  } else {
    json.Null();
  }
}

void MajorMinor(JsonWriter& json, FFUInt32 major, FFUInt32 minor) {
  json.BeginObject().Key("major").Integer(major).Key("minor").Integer(minor).EndObject();
}

void Parameter(JsonWriter& json, const ParamDescription& param) {
  json.BeginObject();
  json.Key("index").Integer(param.index);
  json.Key("name").String(param.name);
  json.Key("display_name");
  OptionalString(json, param.displayName);
  json.Key("group");
  OptionalString(json, param.group);
  // Three outcomes: null means the visibility is not known, which is different from false.
  json.Key("visible");
  if (param.visible) {
    json.Bool(*param.visible);
  } else {
    json.Null();
  }
  json.Key("kind").String(ParamTypeName(param.type));
  json.Key("type_code").Integer(param.type);
  json.Key("min");
  if (param.range) {
    json.Number(param.range->min);
  } else {
    json.Null();
  }
  json.Key("max");
  if (param.range) {
    json.Number(param.range->max);
  } else {
    json.Null();
  }
  // The JSON type of this value follows the parameter: a string for text kinds, a number for the
  // others.
  json.Key("default");
  if (param.IsTextKind()) {
    json.String(param.defaultText);
  } else {
    json.Number(param.defaultValue);
  }
  // These two keys are left out for other kinds of parameter, not written as null, so a reader has
  // to test for their presence.
  if (param.IsOption()) {
    // The element the default value selects (null when none has that value).
    json.Key("default_element");
    const ParamElement* element = param.DefaultElement();
    if (element) {
      json.String(element->name);
    } else {
      json.Null();
    }
    json.Key("elements").BeginArray();
    for (const ParamElement& option : param.elements)
      json.BeginObject().Key("name").String(option.name).Key("value").Number(option.value).EndObject();
    json.EndArray();
  }
  json.EndObject();
}

}  // namespace

std::string InfoJson(const InfoDocument& info) {
  const PluginIdentity& id = info.identity;
  JsonWriter json;
  json.BeginObject();
  json.Key("fxhost").BeginObject().Key("version").String(kFxhostVersion).EndObject();

  json.Key("plugin").BeginObject();
  json.Key("path").String(info.pluginPath);
  json.Key("id").String(id.id);
  json.Key("name").String(id.name);
  json.Key("api_version");
  MajorMinor(json, id.apiMajor, id.apiMinor);
  json.Key("version");  // null without an extended information record
  if (id.hasExtendedInfo) {
    MajorMinor(json, id.versionMajor, id.versionMinor);
  } else {
    json.Null();
  }
  json.Key("type").String(PluginTypeName(id.type));
  json.Key("type_code").Integer(id.type);
  json.Key("description");
  OptionalString(json, id.description);
  json.Key("about");
  OptionalString(json, id.about);
  json.EndObject();

  // The renderer decides whether there is an object at all; a version without a renderer would not
  // be written.
  json.Key("gl");
  if (info.glRenderer) {
    json.BeginObject().Key("renderer").String(*info.glRenderer).Key("version");
    OptionalString(json, info.glVersion);
    json.EndObject();
  } else {
    json.Null();
  }
  // An empty reason means the names were obtained, and becomes null here.
  json.Key("display_names_missing");
  if (info.noDisplayNames.empty()) {
    json.Null();
  } else {
    json.String(info.noDisplayNames);
  }

  json.Key("parameters").BeginArray();
  for (const ParamDescription& param : info.params) Parameter(json, param);
  json.EndArray();
  json.EndObject();
  return json.Text();
}

}  // namespace fxhost
