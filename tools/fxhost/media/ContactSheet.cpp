/*
 * Lays out a grid of tiles with caption strips and composites pictures and text into one opaque
 * image. SheetLayout does the arithmetic in top-down coordinates; ContactSheet allocates the
 * picture from it once, then Place converts to bottom-up rows, blends the tile and draws the
 * caption. The strip height and the text size both come from CaptionScaleFor, so they grow
 * together.
 */
#include "media/ContactSheet.h"

#include <algorithm>
#include <cmath>

#include "media/ColourSpec.h"

namespace fxhost {

namespace {

constexpr unsigned kCaptionStep = 16;  // strip height per text scale step
constexpr unsigned kCaptionWidthStep = 640;

}  // namespace

// Integer division makes the steps: width 639 gives scale 1, 640 gives 2 and 1280 gives 3.
unsigned CaptionScaleFor(unsigned tileWidth) { return 1 + tileWidth / kCaptionWidthStep; }

unsigned CaptionHeightFor(unsigned tileWidth) { return kCaptionStep * CaptionScaleFor(tileWidth); }

SheetLayout SheetLayout::For(unsigned count, unsigned tileWidth, unsigned tileHeight, unsigned columns) {
  SheetLayout layout;
  layout.tileWidth = tileWidth;
  layout.tileHeight = tileHeight;
  layout.captionHeight = CaptionHeightFor(tileWidth);
  // Columns and rows stay 0 here, so the sheet has no slots and no area.
  if (count == 0) return layout;
  // 7 tiles: the root is about 2.65, so 3 columns, and the rounded-up division below gives (7 + 2)
  // / 3 = 3 rows.
  if (columns == 0) columns = static_cast<unsigned>(std::ceil(std::sqrt(static_cast<double>(count))));
  layout.columns = std::min(std::max(columns, 1u), count);
  layout.rows = (count + layout.columns - 1) / layout.columns;
  return layout;
}

// With 320 x 180 tiles, a 16 px strip and 3 columns, slot 4 is column 1 of row 1, so its corner is
// (320, 196). The max keeps an empty layout from dividing by zero.
PixelRect SheetLayout::TileRect(unsigned slot) const {
  const int x = static_cast<int>((slot % std::max(columns, 1u)) * tileWidth);
  const int y = static_cast<int>((slot / std::max(columns, 1u)) * (tileHeight + captionHeight));
  return {x, y, x + static_cast<int>(tileWidth), y + static_cast<int>(tileHeight)};
}

PixelRect SheetLayout::CaptionRect(unsigned slot) const {
  const PixelRect tile = TileRect(slot);
  return {tile.x0, tile.y1, tile.x1, tile.y1 + static_cast<int>(captionHeight)};
}

bool ParseSheetBackground(const std::string& text, Rgba8& colour) {
  StraightColour straight;
  // On failure `colour` keeps its value, and the reason is not passed on.
  if (!ParseColour(text, straight, nullptr)) return false;
  colour = PremultipliedFromStraight(straight.r, straight.g, straight.b, 1.0f);
  return true;
}

ContactSheet::ContactSheet(const SheetLayout& layout, Rgba8 background)
    : layout_(layout), background_(background) {
  // Must come before the picture is filled, as the fill uses this colour for every pixel.
  background_.a = 255;
  // Rec. 709 luma of the background picks the caption colour.
  const double luma = 0.2126 * background_.r + 0.7152 * background_.g + 0.0722 * background_.b;
  text_ = luma < 128.0 ? Rgba8{225, 225, 225, 255} : Rgba8{24, 24, 24, 255};
  picture_ = Image(layout_.Width(), layout_.Height(), background_);
}

bool ContactSheet::Place(unsigned slot, const Image& tile, const std::string& caption) {
  // The pixel count is checked as well as the size, because the loops below read full rows of four
  // bytes a pixel without further checks.
  if (slot >= layout_.Slots() || tile.width != layout_.tileWidth || tile.height != layout_.tileHeight ||
      tile.pixels.size() != static_cast<size_t>(tile.width) * tile.height * 4)
    return false;
  const PixelRect rect = layout_.TileRect(slot);
  const std::uint8_t under[3] = {background_.r, background_.g, background_.b};
  for (unsigned y = 0; y < tile.height; ++y) {
    // Tile row y (bottom-up) lands on the sheet's top-down row rect.y1 - 1 - y.
    const auto sheetRow = static_cast<unsigned>(static_cast<int>(picture_.height) - rect.y1 + static_cast<int>(y));
    const std::uint8_t* in = tile.Row(y);
    std::uint8_t* out = picture_.Row(sheetRow) + static_cast<size_t>(rect.x0) * 4;
    for (unsigned x = 0; x < tile.width; ++x, in += 4, out += 4) {
      // Premultiplied over: tile + background * (1 - alpha), rounded.
      const unsigned inverse = 255u - in[3];
      for (int c = 0; c < 3; ++c) {
        // Example: 64 at alpha 128 over 200 gives 64 + (200 * 127 + 127) / 255 = 164. The min
        // below catches tiles whose colour exceeds their alpha.
        const unsigned value = in[c] + (under[c] * inverse + 127u) / 255u;
        out[c] = static_cast<std::uint8_t>(std::min(value, 255u));
      }
      out[3] = 255;
    }
  }

  const PixelRect strip = layout_.CaptionRect(slot);
  const unsigned scale = CaptionScaleFor(layout_.tileWidth);
  const int margin = static_cast<int>(4 * scale);
  // A tile no wider than its two margins leaves no room; the test keeps the unsigned subtraction
  // from wrapping.
  const unsigned room = layout_.tileWidth > 2u * static_cast<unsigned>(margin)
                            ? layout_.tileWidth - 2u * static_cast<unsigned>(margin)
                            : 0u;
  const std::string text = FitCaption(caption, room, scale);
  // The capitals centred in the strip.
  const int capitals = static_cast<int>(7 * scale);
  // At scale 1 this is (16 - 7) / 2 = 4 rows down, which leaves space for descenders inside the
  // strip.
  const int top = strip.y0 + (static_cast<int>(layout_.captionHeight) - capitals) / 2;
  DrawCaption(picture_, strip.x0 + margin, top, text, text_, scale, strip);
  return true;
}


}  // namespace fxhost
