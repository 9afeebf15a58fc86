// The pieces of fxhost sheet that need no GL: caption text, the contact
// sheet's layout and compositing, the looks a --vary request gives, and
// fitting a still picture to the tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/sheet/SheetLooks.h"
#include "common/Image.h"
#include "media/CaptionText.h"
#include "media/ContactSheet.h"
#include "media/PictureFit.h"

namespace hosttest {
namespace {

using fxhost::Image;
using fxhost::PixelRect;
using fxhost::Rgba8;

// The top-down rectangle covering every pixel of `image` that is `colour`;
// empty (x0 == x1) when there is none.
PixelRect Extent(const Image& image, Rgba8 colour) {
  // Starts inside out, with the minimums at the far edge and the maximums at 0, so the first match
  // sets all four. In a 100x40 image a single match at x 10, y 34 gives top 5 and the box 10, 5,
  // 11, 6; x1 and y1 lie one past the last pixel.
  PixelRect box{static_cast<int>(image.width), static_cast<int>(image.height), 0, 0};
  for (unsigned y = 0; y < image.height; ++y) {
    for (unsigned x = 0; x < image.width; ++x) {
      if (image.At(x, y) != colour) continue;
      // Images are stored bottom-up while rectangles count from the top, so the row is flipped.
      const int top = static_cast<int>(image.height - 1 - y);
      box.x0 = std::min(box.x0, static_cast<int>(x));
      box.x1 = std::max(box.x1, static_cast<int>(x) + 1);
      box.y0 = std::min(box.y0, top);
      box.y1 = std::max(box.y1, top + 1);
    }
  }
  // Without a match x1 is still 0 and x0 the width; this turns that inverted box into the empty
  // one.
  if (box.x1 <= box.x0) box = PixelRect{};
  return box;
}

// The rectangle is top-down and must lie within the image, because its coordinates go to At
// without clamping.
size_t CountColour(const Image& image, Rgba8 colour, const PixelRect& inside) {
  size_t count = 0;
  for (int top = inside.y0; top < inside.y1; ++top)
    for (int x = inside.x0; x < inside.x1; ++x)
      count += image.At(static_cast<unsigned>(x), image.height - 1 - static_cast<unsigned>(top)) == colour ? 1 : 0;
  return count;
}

constexpr Rgba8 kInk{255, 255, 255, 255};
constexpr Rgba8 kPaper{0, 0, 0, 255};

TEST(HostCaptionText, CapitalsFillSevenRowsAndDescendersNine) {
  const PixelRect everywhere{0, 0, 100, 40};
  Image capitals(100, 40, kPaper);
  fxhost::DrawCaption(capitals, 10, 5, "HELLO 0123", kInk, 1, everywhere);
  const PixelRect box = Extent(capitals, kInk);
  EXPECT_EQ(box.x0, 10);
  EXPECT_EQ(box.y0, 5);
  EXPECT_EQ(box.y1, 5 + 7);
  // Only an upper bound: the ink need not reach the last column that the text width counts.
  EXPECT_LE(box.x1, 10 + static_cast<int>(fxhost::CaptionTextWidth("HELLO 0123", 1)));

  Image descending(100, 40, kPaper);
  fxhost::DrawCaption(descending, 0, 0, "Agjpqy", kInk, 1, everywhere);
  // The text starts at row 0, so the box's lower edge is the number of rows used, descenders
  // included.
  EXPECT_EQ(Extent(descending, kInk).y1, static_cast<int>(fxhost::kCaptionTextRows));
}

TEST(HostCaptionText, ScaleMultipliesEveryDimension) {
  const PixelRect everywhere{0, 0, 200, 60};
  Image one(200, 60, kPaper), three(200, 60, kPaper);
  fxhost::DrawCaption(one, 0, 0, "Rose", kInk, 1, everywhere);
  fxhost::DrawCaption(three, 0, 0, "Rose", kInk, 3, everywhere);
  const PixelRect a = Extent(one, kInk), b = Extent(three, kInk);
  EXPECT_EQ(b.x1 - b.x0, 3 * (a.x1 - a.x0));
  EXPECT_EQ(b.y1 - b.y0, 3 * (a.y1 - a.y0));
  // At scale 3 each dot becomes a 3x3 block, hence nine times the pixels. This also catches gaps
  // that the outer box would not show.
  EXPECT_EQ(CountColour(three, kInk, everywhere), 9 * CountColour(one, kInk, everywhere));
  EXPECT_EQ(fxhost::CaptionTextWidth("Rose", 3), 3 * fxhost::CaptionTextWidth("Rose", 1));
}

TEST(HostCaptionText, NothingIsDrawnOutsideTheClip) {
  Image image(60, 20, kPaper);
  const PixelRect clip{5, 2, 30, 8};
  // The text starts at 0, 0, left of and above the clip, so its first five columns and top two
  // rows have to be cut.
  fxhost::DrawCaption(image, 0, 0, "MMMMMMMMMMMMMMMM", kInk, 1, clip);
  const PixelRect box = Extent(image, kInk);
  EXPECT_GT(box.x1, box.x0) << "the clipped part should still be drawn";
  EXPECT_GE(box.x0, clip.x0);
  EXPECT_LE(box.x1, clip.x1);
  EXPECT_GE(box.y0, clip.y0);
  EXPECT_LE(box.y1, clip.y1);
  // Text running off the image is cut, not wrapped or written out of bounds.
  Image small(8, 4, kPaper);
  // Here the clip is larger than the image and the text starts above it at row -2, so the image's
  // own bounds have to limit the drawing.
  fxhost::DrawCaption(small, 3, -2, "WWWWWWWW", kInk, 2, PixelRect{-100, -100, 100, 100});
  EXPECT_GT(CountColour(small, kInk, PixelRect{0, 0, 8, 4}), 0u);
}

TEST(HostCaptionText, UnprintableBytesBecomeQuestionMarks) {
  EXPECT_EQ(fxhost::CaptionAscii("Caf\xC3\xA9\t!"), std::string("Caf") + "???" + "!");
  EXPECT_EQ(fxhost::CaptionTextWidth("\xC3\xA9", 1), fxhost::CaptionTextWidth("??", 1));
}

TEST(HostCaptionText, LongTextIsShortenedToFit) {
  const std::string text = "Flower Density = 0.6667";
  const unsigned full = fxhost::CaptionTextWidth(text, 1);
  // A width that fits exactly must not shorten the text.
  EXPECT_EQ(fxhost::FitCaption(text, full, 1), text);
  const std::string shortened = fxhost::FitCaption(text, full / 2, 1);
  EXPECT_LE(fxhost::CaptionTextWidth(shortened, 1), full / 2);
  // At least one character has to remain before the two dots. The check also keeps size() - 2 from
  // wrapping around in the lines below.
  ASSERT_GE(shortened.size(), 3u);
  EXPECT_EQ(shortened.substr(shortened.size() - 2), "..");
  // Without its two dots, the shortened text must be an unchanged beginning of the original.
  EXPECT_EQ(text.compare(0, shortened.size() - 2, shortened, 0, shortened.size() - 2), 0) << shortened;
  // One pixel has no room even for the dots, so the result is empty rather than too wide.
  EXPECT_EQ(fxhost::FitCaption(text, 1, 1), "");
}

TEST(HostContactSheet, LayoutPutsTilesInRowsUnderOneAnother) {
  // A column count of 0 lets the layout choose: five tiles give 3 columns and 2 rows. The sheet is
  // then 3 x 320 = 960 wide and 2 x (180 + 16) = 392 high.
  const fxhost::SheetLayout five = fxhost::SheetLayout::For(5, 320, 180, 0);
  EXPECT_EQ(five.columns, 3u);
  EXPECT_EQ(five.rows, 2u);
  EXPECT_EQ(five.captionHeight, 16u);
  EXPECT_EQ(five.Width(), 960u);
  EXPECT_EQ(five.Height(), 2u * (180u + 16u));
  // Slots count from 0 along the rows, so slot 4 is column 4 % 3 = 1 in row 4 / 3 = 1. That puts
  // it at x 320 and, below one tile and its caption, at y 196.
  const PixelRect fourth = five.TileRect(4);
  EXPECT_EQ(fourth.x0, 320);
  EXPECT_EQ(fourth.y0, 196);
  EXPECT_EQ(fourth.x1, 640);
  EXPECT_EQ(fourth.y1, 376);
  const PixelRect caption = five.CaptionRect(4);
  // The caption starts where its tile ends, at 376, and fills the 16 rows down to the sheet's
  // edge.
  EXPECT_EQ(caption.y0, 376);
  EXPECT_EQ(caption.y1, 392);

  EXPECT_EQ(fxhost::SheetLayout::For(5, 64, 36, 5).rows, 1u);
  EXPECT_EQ(fxhost::SheetLayout::For(2, 64, 36, 9).columns, 2u) << "never more columns than tiles";
  EXPECT_EQ(fxhost::SheetLayout::For(4, 64, 36, 0).columns, 2u);
  EXPECT_EQ(fxhost::SheetLayout::For(1, 64, 36, 0).Slots(), 1u);
  // Wider tiles get a taller caption with larger text.
  EXPECT_EQ(fxhost::CaptionHeightFor(639), 16u);
  // 639 and 640 sit on either side of the step at which the caption doubles in height.
  EXPECT_EQ(fxhost::CaptionHeightFor(640), 32u);
  EXPECT_EQ(fxhost::CaptionScaleFor(1920), 4u);
}

TEST(HostContactSheet, ParsesHexColours) {
  Rgba8 colour;
  ASSERT_TRUE(fxhost::ParseSheetBackground("#1a2B3c", colour));
  // Upper and lower case digits may be mixed, and alpha is filled in as 255.
  EXPECT_EQ(colour, (Rgba8{0x1a, 0x2b, 0x3c, 255}));
  ASSERT_TRUE(fxhost::ParseSheetBackground("FFFFFF", colour));
  EXPECT_EQ(colour, (Rgba8{255, 255, 255, 255}));
  for (const char* bad : {"", "#", "#12345", "#1234567", "#12345g", "grey", "1,2,3"})
    EXPECT_FALSE(fxhost::ParseSheetBackground(bad, colour)) << bad;
  // The other forms --input color: takes; the sheet stays opaque.
  ASSERT_TRUE(fxhost::ParseSheetBackground("#ff000080", colour));
  // The alpha byte 80 is accepted but replaced by 255.
  EXPECT_EQ(colour, (Rgba8{255, 0, 0, 255}));
  ASSERT_TRUE(fxhost::ParseSheetBackground("0,0.2,1", colour));
  // Fractions are scaled to bytes: 0.2 x 255 = 51.
  EXPECT_EQ(colour, (Rgba8{0, 51, 255, 255}));
}

TEST(HostContactSheet, CompositesPremultipliedTilesOverTheBackground) {
  const Rgba8 background{40, 80, 120, 255};
  // Three 4x2 tiles side by side with 16 caption rows below make a sheet of 12x18 pixels; the
  // tiles start at x 0, 4 and 8.
  const fxhost::SheetLayout layout = fxhost::SheetLayout::For(3, 4, 2, 3);
  fxhost::ContactSheet sheet(layout, background);
  // Transparent, half-covered red, opaque green.
  ASSERT_TRUE(sheet.Place(0, Image(4, 2, Rgba8{0, 0, 0, 0}), ""));
  ASSERT_TRUE(sheet.Place(1, Image(4, 2, Rgba8{128, 0, 0, 128}), ""));
  ASSERT_TRUE(sheet.Place(2, Image(4, 2, Rgba8{0, 200, 0, 255}), ""));
  const Image& picture = sheet.Picture();
  const unsigned top = picture.height - 1;  // the tiles' top row, bottom-up
  // A fully transparent tile leaves the background exactly as it was.
  EXPECT_EQ(picture.At(0, top), background);
  // 128 + 40 * 127 / 255, 80 * 127 / 255, 120 * 127 / 255, rounded.
  EXPECT_EQ(picture.At(4, top), (Rgba8{148, 40, 60, 255}));
  // The bottom right pixel of the third tile; an opaque tile must hide the background completely.
  EXPECT_EQ(picture.At(11, top - 1), (Rgba8{0, 200, 0, 255}));
  // The caption strips carry no text here: all background.
  EXPECT_EQ(CountColour(picture, background, layout.CaptionRect(1)), 4u * 16u);
}

TEST(HostContactSheet, KeepsTheTileRightWayUp) {
  const fxhost::SheetLayout layout = fxhost::SheetLayout::For(1, 3, 3, 1);
  fxhost::ContactSheet sheet(layout, Rgba8{0, 0, 0, 255});
  Image tile(3, 3, Rgba8{0, 0, 0, 255});
  // Images are bottom-up, so in a tile three rows high y = 2 is the top row.
  tile.Set(0, 2, Rgba8{255, 255, 255, 255});  // the tile's top-left pixel
  ASSERT_TRUE(sheet.Place(0, tile, ""));
  const Image& picture = sheet.Picture();
  EXPECT_EQ(picture.At(0, picture.height - 1), (Rgba8{255, 255, 255, 255})) << "the sheet's top-left pixel";
  // Two rows further down is the tile's bottom row, where the white pixel would land if the tile
  // were placed upside down.
  EXPECT_EQ(picture.At(0, picture.height - 3), (Rgba8{0, 0, 0, 255}));
}

TEST(HostContactSheet, WritesTheCaptionInsideItsStrip) {
  const fxhost::SheetLayout layout = fxhost::SheetLayout::For(2, 120, 20, 2);
  fxhost::ContactSheet dark(layout, Rgba8{32, 32, 32, 255});
  // Slot 1 is used so that a caption written at the sheet's left edge instead of under its own
  // tile would be noticed.
  ASSERT_TRUE(dark.Place(1, Image(120, 20), "Palette = Ice"));
  const Rgba8 ink = dark.TextColour();
  EXPECT_GT(ink.r, 128) << "light text on a dark background";
  const PixelRect strip = layout.CaptionRect(1);
  EXPECT_GT(CountColour(dark.Picture(), ink, strip), 30u);
  // Comparing the count over the whole sheet with the count in the strip shows that no text pixel
  // lies elsewhere.
  EXPECT_EQ(CountColour(dark.Picture(), ink, PixelRect{0, 0, static_cast<int>(layout.Width()),
                                                        static_cast<int>(layout.Height())}),
            CountColour(dark.Picture(), ink, strip))
      << "text outside the caption strip of slot 1";
  const PixelRect box = Extent(dark.Picture(), ink);
  // At least two rows stay free above and below the text within the 16-row strip.
  EXPECT_GE(box.y0, strip.y0 + 2);
  EXPECT_LE(box.y1, strip.y1 - 2);

  fxhost::ContactSheet light(layout, Rgba8{240, 240, 240, 255});
  EXPECT_LT(light.TextColour().r, 128) << "dark text on a light background";
}

TEST(HostContactSheet, RefusesTilesThatDoNotFit) {
  fxhost::ContactSheet sheet(fxhost::SheetLayout::For(2, 8, 4, 2), Rgba8{0, 0, 0, 255});
  // One row too high for the 8x4 slots.
  EXPECT_FALSE(sheet.Place(0, Image(8, 5), "tall"));
  // With two tiles the slots are 0 and 1, so 2 is the first index past the end.
  EXPECT_FALSE(sheet.Place(2, Image(8, 4), "no such slot"));
  // The refused calls before must not stop a fitting tile from being placed.
  EXPECT_TRUE(sheet.Place(1, Image(8, 4), "fits"));
}

// A parameter table like the plugin's: an option, a range, a text parameter.
std::vector<fxhost::ParamDescription> SomeParameters() {
  // Each entry serves a case in the tests below. Palette comes first and is the one varied when a
  // request names none; Caption and Unbounded exist to be refused.
  std::vector<fxhost::ParamDescription> params(4);
  params[0].index = 0;
  params[0].name = "Palette";
  params[0].type = FF_TYPE_OPTION;
  params[0].elements = {{"Fire", 0.0f}, {"Rose", 1.0f}, {"Ice", 2.0f}};
  params[1].index = 1;
  params[1].name = "Flower_Size";
  // Only this entry has a display name that differs from its name, which shows that captions use
  // it when there is one.
  params[1].displayName = "Flower Size";
  params[1].type = FF_TYPE_STANDARD;
  params[1].range = fxhost::ParamRange{0.015f, 0.2f};
  params[2].index = 2;
  params[2].name = "Caption";
  params[2].type = FF_TYPE_TEXT;
  params[3].index = 3;
  params[3].name = "Unbounded";
  params[3].type = FF_TYPE_STANDARD;
  return params;
}

TEST(HostSheetLooks, AnOptionGivesEveryElement) {
  std::vector<fxhost::Look> looks;
  std::string error;
  // The request is left at its defaults: no name, no values.
  ASSERT_TRUE(fxhost::PlanLooks(SomeParameters(), fxhost::VaryRequest{}, looks, &error)) << error;
  ASSERT_EQ(looks.size(), 3u);
  EXPECT_EQ(looks[0].caption, "Palette = Fire");
  EXPECT_EQ(looks[2].caption, "Palette = Ice");
  EXPECT_EQ(looks[2].index, 0u);
  // The look carries the element's value, 2 for Ice, and not only its label.
  EXPECT_EQ(looks[2].value, 2.0f);
}

TEST(HostSheetLooks, ARangeGivesEvenStepsFromMinimumToMaximum) {
  fxhost::VaryRequest request;
  request.name = "flower size";  // display name, any case
  request.steps = 3;
  std::vector<fxhost::Look> looks;
  std::string error;
  ASSERT_TRUE(fxhost::PlanLooks(SomeParameters(), request, looks, &error)) << error;
  ASSERT_EQ(looks.size(), 3u);
  // The two ends are compared exactly, so the last step has to be the maximum itself and not a sum
  // with rounding error. The middle is (0.015 + 0.2) / 2 = 0.1075.
  EXPECT_EQ(looks[0].value, 0.015f);
  EXPECT_FLOAT_EQ(looks[1].value, 0.1075f);
  EXPECT_EQ(looks[2].value, 0.2f);
  EXPECT_EQ(looks[1].index, 1u);
  EXPECT_EQ(looks[0].caption, "Flower Size = 0.015");
  EXPECT_EQ(looks[1].caption, "Flower Size = 0.1075");
  EXPECT_EQ(looks[2].caption, "Flower Size = 0.2");
}

TEST(HostSheetLooks, ListedValuesAreResolvedLikeSet) {
  fxhost::VaryRequest request;
  // Mixes an element name in another case, a number and an exact name. The looks keep this order,
  // not the order of the option's elements.
  request.values = {"ice", "0", "Rose"};
  std::vector<fxhost::Look> looks;
  std::string error;
  ASSERT_TRUE(fxhost::PlanLooks(SomeParameters(), request, looks, &error)) << error;
  ASSERT_EQ(looks.size(), 3u);
  EXPECT_EQ(looks[0].caption, "Palette = Ice");
  EXPECT_EQ(looks[1].caption, "Palette = Fire");
  EXPECT_EQ(looks[2].value, 1.0f);

  request.name = "Flower_Size";
  // looks still holds three entries from the call above; the size check shows that planning
  // replaces them.
  request.values = {"0.05", "0.1"};
  ASSERT_TRUE(fxhost::PlanLooks(SomeParameters(), request, looks, &error)) << error;
  ASSERT_EQ(looks.size(), 2u);
  EXPECT_EQ(looks[0].value, 0.05f);
  EXPECT_EQ(looks[1].caption, "Flower Size = 0.1");
}

TEST(HostSheetLooks, RefusesWhatCannotBeVaried) {
  struct Case {
    std::string name;
    std::vector<std::string> values;
    unsigned steps;
    const char* message;
  };
  const Case cases[] = {
      {"Nope", {}, 5, "no parameter 'Nope'"},
      {"Caption", {}, 5, "takes text"},
      {"Unbounded", {}, 5, "reports no range"},
      {"Flower_Size", {}, 1, "at least 2"},
      {"Flower_Size", {"0.5"}, 5, "outside its range"},
      {"Palette", {"Teal"}, 5, "option parameter 'Palette'"},
  };
  for (const Case& c : cases) {
    fxhost::VaryRequest request;
    request.name = c.name;
    request.values = c.values;
    request.steps = c.steps;
    // Starts with one entry, so the check for an empty list shows that a refusal clears old looks
    // rather than just adding none.
    std::vector<fxhost::Look> looks{fxhost::Look{}};
    std::string error;
    EXPECT_FALSE(fxhost::PlanLooks(SomeParameters(), request, looks, &error)) << c.name;
    // Matching part of the message makes sure that the request was refused for the intended
    // reason.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(looks.empty()) << c.name;
  }
}

TEST(HostPictureFit, CoversTheFrameKeepingTheAspect) {
  // A 4x2 picture: left half red, right half blue, fitted to 2x2: the
  // middle of the picture, one column of each.
  Image picture(4, 2, Rgba8{255, 0, 0, 255});
  for (unsigned y = 0; y < 2; ++y)
    for (unsigned x = 2; x < 4; ++x) picture.Set(x, y, Rgba8{0, 0, 255, 255});
  // The heights already match, so nothing is scaled: columns 1 and 2 are kept and 0 and 3 cut off,
  // one red and one blue.
  const Image fitted = fxhost::ScaleToCover(picture, 2, 2);
  ASSERT_EQ(fitted.width, 2u);
  ASSERT_EQ(fitted.height, 2u);
  EXPECT_EQ(fitted.At(0, 0), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(fitted.At(1, 1), (Rgba8{0, 0, 255, 255}));
  // The same size comes back unchanged; an upscale of a uniform picture stays uniform.
  EXPECT_EQ(fxhost::ScaleToCover(picture, 4, 2).pixels, picture.pixels);
  // Going from 3x5 to 17x9 needs both an upscale and a crop. With a uniform picture any deviation
  // must come from the filter, such as edge samples mixing in something from beyond the picture;
  // alpha 40 checks that translucent pixels keep their values too.
  const Image grey = fxhost::ScaleToCover(Image(3, 5, Rgba8{10, 20, 30, 40}), 17, 9);
  for (unsigned y = 0; y < grey.height; ++y)
    for (unsigned x = 0; x < grey.width; ++x) ASSERT_EQ(grey.At(x, y), (Rgba8{10, 20, 30, 40}));
}

}  // namespace
}  // namespace hosttest
