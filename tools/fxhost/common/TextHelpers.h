#pragma once
// Small text pieces the fxhost sources share: failing with a reason, case
// folding and sizes in messages.
#include <string>

namespace fxhost {

// Stores `reason` in *error (when given) and returns false.
bool Fail(std::string* error, const std::string& reason);

// `text` in lower case (ASCII).
std::string Lower(std::string text);

// The shortest decimal text that reads back (strtof) as the same float.
std::string ShortestFloatText(float value);

// "WIDTHxHEIGHT".
std::string SizeText(unsigned width, unsigned height);

}  // namespace fxhost
