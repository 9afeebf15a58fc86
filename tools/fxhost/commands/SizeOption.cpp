/*
 * Parses and validates "WxH" command-line sizes; the validator runs the same parser, so a size it
 * accepts also parses later.
 */
#include "commands/SizeOption.h"

#include <cctype>

namespace fxhost {

namespace {

constexpr unsigned kLargest = 16384;

bool ParseSide(const std::string& text, unsigned& value) {
  // Five digits hold 16384 and cannot overflow the unsigned value.
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= kLargest;
}

}  // namespace

bool ParseSize(const std::string& text, Size& size) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  Size parsed;
  // A second x, as in "640x360x2", fails the digit test; `size` is written only on success.
  if (!ParseSide(text.substr(0, x), parsed.width) || !ParseSide(text.substr(x + 1), parsed.height)) return false;
  size = parsed;
  return true;
}

CLI::Validator SizeValidator() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // An empty string tells CLI11 that the value is valid.
        Size ignored;
        if (ParseSize(text, ignored)) return {};
        return "'" + text + "' is not a size WxH with both sides 1.." + std::to_string(kLargest);
      },
      "WxH");
}

}  // namespace fxhost
