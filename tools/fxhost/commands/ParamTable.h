#pragma once
// The parameter table as fxhost prints it (info, render --list).
#include <string>
#include <vector>

#include "host/PluginDescription.h"

namespace fxhost {

// The text with every byte outside printable ASCII written as \xNN.
std::string Printable(const std::string& text);

// One row per parameter (index, name, display name, group, shown, type,
// range, default),
// with the elements of option parameters under their row, on stdout.
void PrintParameterTable(const std::vector<ParamDescription>& params);

}  // namespace fxhost
