#pragma once
// ContactSheet: tiles of equal size in a grid, left to right and top to
// bottom, each with a caption strip under it, composited over an opaque
// background colour. The sheet is an Image like any other (premultiplied,
// bottom-up); slot 0 is the top-left tile.
#include <string>

#include "common/Image.h"
#include "media/CaptionText.h"

namespace fxhost {

// The caption strip is 16 px high for tiles narrower than 640 px, and grows
// by 16 px (its text by one scale step) for every further 640 px of width.
unsigned CaptionScaleFor(unsigned tileWidth);
unsigned CaptionHeightFor(unsigned tileWidth);

struct SheetLayout {
  unsigned tileWidth = 0;
  unsigned tileHeight = 0;
  unsigned captionHeight = 0;
  unsigned columns = 0;
  unsigned rows = 0;

  // `count` tiles of tileWidth x tileHeight in `columns` columns (0: the
  // smallest number of columns that is at least the number of rows), never
  // more columns than tiles.
  static SheetLayout For(unsigned count, unsigned tileWidth, unsigned tileHeight, unsigned columns);

  unsigned Width() const { return columns * tileWidth; }
  unsigned Height() const { return rows * (tileHeight + captionHeight); }
  unsigned Slots() const { return columns * rows; }
  // Where slot `slot` (row-major from the top left) puts its picture and its
  // caption, in top-down coordinates.
  PixelRect TileRect(unsigned slot) const;
  PixelRect CaptionRect(unsigned slot) const;
};

// The sheet's background: any colour ParseColour reads, made opaque (an
// alpha given with it is not used).
bool ParseSheetBackground(const std::string& text, Rgba8& colour);

class ContactSheet {
 public:
  // An empty sheet: every pixel the (opaque) background.
  ContactSheet(const SheetLayout& layout, Rgba8 background);

  const SheetLayout& Layout() const { return layout_; }
  // The text colour of the captions: light on a dark background, dark on a light one.
  Rgba8 TextColour() const { return text_; }

  // Composites `tile` (premultiplied, bottom-up, tile-sized; anything else
  // is refused) over the background in `slot`, and writes `caption` into
  // the strip under it, shortened to fit. Returns false when the slot or
  // the tile does not fit.
  bool Place(unsigned slot, const Image& tile, const std::string& caption);

  const Image& Picture() const { return picture_; }

 private:
  SheetLayout layout_;
  Rgba8 background_;
  Rgba8 text_;
  Image picture_;
};

}  // namespace fxhost
