#pragma once
// Parameter assignments as a user writes them ("Scope=Person",
// "Flower Size=0.05", "palette=2"): the parameter by its name or display
// name, the value as a number or, for option parameters, an element name or
// index. Resolved against the plugin's parameter table into the index and
// the value to send through plugMain.
#include <string>
#include <vector>

#include "host/PluginDescription.h"

namespace fxhost {

struct ParamAssignment {
  FFUInt32 index = 0;
  float value = 0.0f;    // in the parameter's own units (an option's element value)
  std::string name;      // the parameter's name, for messages
};

// The parameter called `name`: an exact match of the name, then of the
// display name, then the same ignoring case. Null when none matches, or with
// the reason in *error when several match only ignoring case.
const ParamDescription* FindParameter(const std::vector<ParamDescription>& params, const std::string& name,
                                      std::string* error = nullptr);

// Resolves "NAME=VALUE" (the first '=' splits; spaces around both are
// ignored). Range values must be finite numbers within the parameter's
// range; option values are an element name (ignoring case) or an element
// index. Returns false with a message naming the problem in *error.
bool ResolveAssignment(const std::vector<ParamDescription>& params, const std::string& text,
                       ParamAssignment& assignment, std::string* error);
bool ResolveAssignment(const std::vector<ParamDescription>& params, const std::string& name,
                       const std::string& value, ParamAssignment& assignment, std::string* error);
// Every "NAME=VALUE" of a --set list, in order; stops at the first that does not resolve.
bool ResolveAssignments(const std::vector<ParamDescription>& params, const std::vector<std::string>& texts,
                        std::vector<ParamAssignment>& assignments, std::string* error);

}  // namespace fxhost
