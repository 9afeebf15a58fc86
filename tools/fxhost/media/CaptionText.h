#pragma once
// Caption text for fxhost's pictures: a small built-in bitmap font
// (stb_easy_font's segment glyphs, printable ASCII, about 6 px a character
// and a 12 px line at scale 1) filled into an Image on the CPU, each font
// pixel a scale x scale block. Bytes outside printable ASCII are drawn as '?'.
#include <string>

#include "common/Image.h"

namespace fxhost {

// Rows a line of text covers at scale 1, from its top: capitals and digits
// fill rows 0..6, descenders reach row 8.
constexpr unsigned kCaptionTextRows = 9;

// The text with every byte outside printable ASCII replaced by '?'.
std::string CaptionAscii(const std::string& text);

// Width in pixels of one line of `text` at `scale`.
unsigned CaptionTextWidth(const std::string& text, unsigned scale);

// `text`, shortened with ".." at its end when needed so it fits `maxWidth`
// pixels at `scale` (empty when not even ".." fits).
std::string FitCaption(const std::string& text, unsigned maxWidth, unsigned scale);

// A rectangle in top-down pixel coordinates: x from the left, y from the top
// row of the image; [x0, x1) x [y0, y1).
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Fills the glyphs of one line of `text` with `colour` (premultiplied),
// the line's top-left corner at (x, top) in top-down coordinates. Nothing
// is drawn outside `clip` or the image.
void DrawCaption(Image& image, int x, int top, const std::string& text, Rgba8 colour, unsigned scale,
                 const PixelRect& clip);

}  // namespace fxhost
