/*
 * Turns a caption into printable ASCII, measures or shortens it, and fills its glyph quads into a
 * CPU image. Measuring and drawing both go through CaptionAscii, so the width FitCaption tests
 * belongs to the characters DrawCaption paints. Callers shorten the text first and draw
 * afterwards; drawing itself only clips and never shortens.
 */
#include "media/CaptionText.h"

#include <stb/stb_easy_font.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace fxhost {

namespace {

// One glyph segment as the font lays it out: an axis-aligned quad.
struct FontVertex {
  float x, y, z;
  unsigned char colour[4];
};
static_assert(sizeof(FontVertex) == 16, "the font writes 16-byte vertices");

}  // namespace

std::string CaptionAscii(const std::string& text) {
  std::string ascii = text;
  for (char& c : ascii) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) c = '?';
  }
  return ascii;
}

unsigned CaptionTextWidth(const std::string& text, unsigned scale) {
  // A mutable copy, because the font's functions take a non-const char pointer.
  std::string ascii = CaptionAscii(text);
  if (ascii.empty()) return 0;
  return static_cast<unsigned>(stb_easy_font_width(ascii.data())) * std::max(scale, 1u);
}

// Drops one character at a time and measures again with the dots: "Ice Flower" is tried as "Ice
// Flowe..", then "Ice Flow..", and so on. Text that already fits comes back with its bytes
// unchanged; shortened text is the ASCII form.
std::string FitCaption(const std::string& text, unsigned maxWidth, unsigned scale) {
  if (CaptionTextWidth(text, scale) <= maxWidth) return text;
  std::string ascii = CaptionAscii(text);
  while (!ascii.empty()) {
    ascii.pop_back();
    const std::string shortened = ascii + "..";
    if (CaptionTextWidth(shortened, scale) <= maxWidth) return shortened;
  }
  return CaptionTextWidth("..", scale) <= maxWidth ? ".." : "";
}

void DrawCaption(Image& image, int x, int top, const std::string& text, Rgba8 colour, unsigned scale,
                 const PixelRect& clip) {
  if (image.Empty() || text.empty()) return;
  scale = std::max(scale, 1u);
  std::string ascii = CaptionAscii(text);
  // The font needs about 270 bytes a character; give it room for the worst case.
  std::vector<FontVertex> vertices(ascii.size() * 64 + 64);
  // Returns the number of quads; each takes four consecutive vertices. The colours the font writes
  // are ignored in favour of `colour`.
  const int quads = stb_easy_font_print(0.0f, 0.0f, ascii.data(), nullptr, vertices.data(),
                                        static_cast<int>(vertices.size() * sizeof(FontVertex)));

  const int clipX0 = std::max(clip.x0, 0), clipY0 = std::max(clip.y0, 0);
  const int clipX1 = std::min(clip.x1, static_cast<int>(image.width));
  const int clipY1 = std::min(clip.y1, static_cast<int>(image.height));
  const int s = static_cast<int>(scale);
  for (int q = 0; q < quads; ++q) {
    const FontVertex* v = &vertices[static_cast<size_t>(q) * 4];
    float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (int i = 1; i < 4; ++i) {
      minX = std::min(minX, v[i].x);
      maxX = std::max(maxX, v[i].x);
      minY = std::min(minY, v[i].y);
      maxY = std::max(maxY, v[i].y);
    }
    // The font's coordinates are whole font pixels.
    const int x0 = std::max(x + static_cast<int>(minX) * s, clipX0);
    const int x1 = std::min(x + static_cast<int>(maxX) * s, clipX1);
    const int y0 = std::max(top + static_cast<int>(minY) * s, clipY0);
    const int y1 = std::min(top + static_cast<int>(maxY) * s, clipY1);
    for (int py = y0; py < y1; ++py) {
      // In an image 100 rows high, top-down row 0 is stored row 99.
      const auto row = static_cast<unsigned>(static_cast<int>(image.height) - 1 - py);  // bottom-up storage
      for (int px = x0; px < x1; ++px) image.Set(static_cast<unsigned>(px), row, colour);
    }
  }
}

}  // namespace fxhost
