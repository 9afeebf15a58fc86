#pragma once
// Colours on the command line (--input color:..., --background ...):
//   "#RRGGBB" or "#RRGGBBAA" (hex digits, the '#' optional), or
//   "r,g,b" or "r,g,b,a" with each component a number from 0 to 1.
// The result is a straight (not premultiplied) colour; alpha 1 when not given.
#include <string>

namespace fxhost {

struct StraightColour {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

// Returns false with the reason in *error when `text` is none of the forms above.
bool ParseColour(const std::string& text, StraightColour& colour, std::string* error);

// "#RRGGBB" (or "#RRGGBBAA" when not opaque), for messages.
std::string ColourText(const StraightColour& colour);

}  // namespace fxhost
