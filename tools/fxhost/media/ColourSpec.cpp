/*
 * Reads a colour as hex pairs or as comma-separated numbers into straight floats, and writes one
 * back as hex text. ParseColour strips whitespace and tries the two readers in turn; each fills a
 * local array first, so the caller's colour changes only on success.
 */
#include "media/ColourSpec.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/TextHelpers.h"

namespace fxhost {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

bool ParseHex(const std::string& digits, StraightColour& colour) {
  if (digits.size() != 6 && digits.size() != 8) return false;
  float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
    if (high < 0 || low < 0) return false;
    // A pair covers 0 to 255, so "80" is 128 / 255, about 0.502. With six digits the fourth
    // channel keeps its opaque 1.
    channels[i / 2] = static_cast<float>(high * 16 + low) / 255.0f;
  }
  colour = {channels[0], channels[1], channels[2], channels[3]};
  return true;
}

bool ParseComponents(const std::string& text, StraightColour& colour) {
  float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  size_t count = 0, begin = 0;
  for (;;) {
    const size_t comma = text.find(',', begin);
    const std::string part = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    // Rejects a fifth component, and an empty one as in "1,,0" or after a trailing comma.
    if (count == 4 || part.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(part.c_str(), &end);
    // The number must use up the whole part, so "0.5x" fails; isfinite catches "nan", which would
    // pass both range comparisons.
    if (errno != 0 || end != part.c_str() + part.size() || !std::isfinite(value) || value < 0.0 || value > 1.0)
      return false;
    channels[count++] = static_cast<float>(value);
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  if (count < 3) return false;
  colour = {channels[0], channels[1], channels[2], channels[3]};
  return true;
}

}  // namespace

bool ParseColour(const std::string& text, StraightColour& colour, std::string* error) {
  std::string compact;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  const bool hashed = !compact.empty() && compact[0] == '#';
  // A leading '#' allows hex only. Without it the order of the readers does not matter, since
  // components need commas and hex digits have none.
  if (hashed ? ParseHex(compact.substr(1), colour) : (ParseHex(compact, colour) || ParseComponents(compact, colour)))
    return true;
  return Fail(error, "'" + text + "' is not a colour: give #RRGGBB, #RRGGBBAA or r,g,b[,a] with components 0..1");
}

std::string ColourText(const StraightColour& colour) {
  const auto byte = [](float v) {
    // fmax turns a NaN into 0, and the clamp keeps each channel to two hex digits, so the text
    // fits its buffer. 0.5 gives 127.5, rounded to 128, or "80".
    return static_cast<unsigned>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
  };
  char text[16];
  // Tests the rounded alpha, so 0.999 (254.7, rounded to 255) also counts as opaque.
  if (byte(colour.a) == 255) {
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(colour.r), byte(colour.g), byte(colour.b));
  } else {
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(colour.r), byte(colour.g), byte(colour.b),
                  byte(colour.a));
  }
  return text;
}

}  // namespace fxhost
