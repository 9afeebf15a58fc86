/*
 * Stateless string helpers: a failure return that carries its reason, lower-casing, float text
 * that round-trips, and a size label.
 */
#include "common/TextHelpers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace fxhost {

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ShortestFloatText(float value) {
  char text[32];
  // Six digits are tried first, so 0.1f stops at once as "0.1"; a NaN compares equal to nothing
  // and runs to nine.
  for (int digits = 6; digits <= 9; ++digits) {  // nine digits always read back
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

std::string SizeText(unsigned width, unsigned height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace fxhost
