#pragma once
// SheetLooks: the looks of a contact sheet, one per tile: one parameter
// varied over its option elements, evenly spaced steps of its range, or
// values the user lists. Each look carries the value sent through plugMain
// and its caption ("Flower Size = 0.0613").
#include <string>
#include <vector>

#include "host/PluginDescription.h"

namespace fxhost {

struct Look {
  FFUInt32 index = 0;  // the varied parameter
  float value = 0.0f;  // in the parameter's own units
  std::string caption;
};

struct VaryRequest {
  std::string name = "Palette";     // a parameter name or display name
  unsigned steps = 5;               // range parameters without values
  std::vector<std::string> values;  // explicit values; overrides the default set
};

// A value as a caption shows it: up to four significant digits.
std::string CaptionNumber(float value);

// The looks for `request` against the plugin's parameter table:
//   - values given: each resolved like --set does (element name or index,
//     or a number in range), in the order given;
//   - option parameter: every element, in order;
//   - range parameter: `steps` (at least 2) evenly spaced values from the
//     range's minimum to its maximum.
// Text and file parameters cannot be varied. Returns false with a message
// in *error (the parameter is unknown, has no range, a value is bad, ...)
// and `looks` empty.
bool PlanLooks(const std::vector<ParamDescription>& params, const VaryRequest& request, std::vector<Look>& looks,
               std::string* error);

}  // namespace fxhost
