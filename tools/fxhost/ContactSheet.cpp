/*
 * Composes equally sized pictures into one opaque grid, each with a caption strip below it.
 * SheetLayout turns the tile count and size into columns, rows and rectangles; ContactSheet fills
 * the background once, and Place then blends one tile into its slot and draws its caption. Layout
 * rectangles count rows from the top while Image rows count from the bottom, so Place converts
 * between the two.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace fxhost {

namespace {

constexpr unsigned kCaptionStep = 16;  // strip height per text scale step
constexpr unsigned kCaptionWidthStep = 640;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

}  // namespace

// Widths below 640 give 1, 640 gives 2 and 1920 gives 4, so the strip of a 1920 pixel tile is 64
// rows high.
unsigned CaptionScaleFor(unsigned tileWidth) { return 1 + tileWidth / kCaptionWidthStep; }

unsigned CaptionHeightFor(unsigned tileWidth) { return kCaptionStep * CaptionScaleFor(tileWidth); }

SheetLayout SheetLayout::For(unsigned count, unsigned tileWidth, unsigned tileHeight, unsigned columns) {
  SheetLayout layout;
  layout.tileWidth = tileWidth;
  layout.tileHeight = tileHeight;
  layout.captionHeight = CaptionHeightFor(tileWidth);
  if (count == 0) return layout;
  // Zero columns asks for a nearly square grid: 5 tiles give ceil(2.24) = 3 columns and 2 rows.
  // The clamp below keeps a larger request from leaving empty columns.
  if (columns == 0) columns = static_cast<unsigned>(std::ceil(std::sqrt(static_cast<double>(count))));
  layout.columns = std::min(std::max(columns, 1u), count);
  layout.rows = (count + layout.columns - 1) / layout.columns;
  return layout;
}

// Slots run left to right, then down. The right and bottom edges are exclusive, and max keeps an
// empty layout from dividing by zero.
PixelRect SheetLayout::TileRect(unsigned slot) const {
  const int x = static_cast<int>((slot % std::max(columns, 1u)) * tileWidth);
  const int y = static_cast<int>((slot / std::max(columns, 1u)) * (tileHeight + captionHeight));
  return {x, y, x + static_cast<int>(tileWidth), y + static_cast<int>(tileHeight)};
}

PixelRect SheetLayout::CaptionRect(unsigned slot) const {
  const PixelRect tile = TileRect(slot);
  return {tile.x0, tile.y1, tile.x1, tile.y1 + static_cast<int>(captionHeight)};
}

// The # is optional and either case is accepted: #1a2B3c gives 26, 43, 60. On failure colour is
// left untouched.
bool ParseHexColour(const std::string& text, Rgba8& colour) {
  const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (digits.size() != 6) return false;
  int bytes[3];
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigit(digits[2 * i]), low = HexDigit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = high * 16 + low;
  }
  colour = Rgba8{static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1]),
                 static_cast<std::uint8_t>(bytes[2]), 255};
  return true;
}

ContactSheet::ContactSheet(const SheetLayout& layout, Rgba8 background)
    : layout_(layout), background_(background) {
  background_.a = 255;
  // Rec. 709 luma of the background picks the caption colour.
  const double luma = 0.2126 * background_.r + 0.7152 * background_.g + 0.0722 * background_.b;
  text_ = luma < 128.0 ? Rgba8{225, 225, 225, 255} : Rgba8{24, 24, 24, 255};
  picture_ = Image(layout_.Width(), layout_.Height(), background_);
}

bool ContactSheet::Place(unsigned slot, const Image& tile, const std::string& caption) {
  // Everything is checked before the first pixel is written, so a refused tile leaves the sheet as
  // it was.
  if (slot >= layout_.Slots() || tile.width != layout_.tileWidth || tile.height != layout_.tileHeight ||
      tile.pixels.size() != static_cast<size_t>(tile.width) * tile.height * 4)
    return false;
  const PixelRect rect = layout_.TileRect(slot);
  const std::uint8_t under[3] = {background_.r, background_.g, background_.b};
  // On a sheet 100 rows high, a 36 row tile in the top slot fills picture rows 64 to 99.
  for (unsigned y = 0; y < tile.height; ++y) {
    // Tile row y (bottom-up) lands on the sheet's top-down row rect.y1 - 1 - y.
    const auto sheetRow = static_cast<unsigned>(static_cast<int>(picture_.height) - rect.y1 + static_cast<int>(y));
    const std::uint8_t* in = tile.Row(y);
    std::uint8_t* out = picture_.Row(sheetRow) + static_cast<size_t>(rect.x0) * 4;
    for (unsigned x = 0; x < tile.width; ++x, in += 4, out += 4) {
      // Premultiplied over: tile + background * (1 - alpha), rounded.
      const unsigned inverse = 255u - in[3];
      for (int c = 0; c < 3; ++c) {
        // Adding 127 rounds to nearest: 100 at alpha 128 over 50 gives 100 + 25 = 125. The min
        // catches colours brighter than their alpha allows.
        const unsigned value = in[c] + (under[c] * inverse + 127u) / 255u;
        out[c] = static_cast<std::uint8_t>(std::min(value, 255u));
      }
      out[3] = 255;
    }
  }

  const PixelRect strip = layout_.CaptionRect(slot);
  const unsigned scale = CaptionScaleFor(layout_.tileWidth);
  const int margin = static_cast<int>(4 * scale);
  // Without the test, a tile narrower than both margins would wrap the unsigned subtraction to a
  // huge width.
  const unsigned room = layout_.tileWidth > 2u * static_cast<unsigned>(margin)
                            ? layout_.tileWidth - 2u * static_cast<unsigned>(margin)
                            : 0u;
  const std::string text = FitCaption(caption, room, scale);
  // The capitals centred in the strip.
  const int capitals = static_cast<int>(7 * scale);
  const int top = strip.y0 + (static_cast<int>(layout_.captionHeight) - capitals) / 2;
  DrawCaption(picture_, strip.x0 + margin, top, text, text_, scale, strip);
  return true;
}


}  // namespace fxhost
