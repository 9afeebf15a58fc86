// fxhost sheet as a user runs it: one PNG with a captioned tile per look,
// the tiles' pixels what the plugin rendered over the background, and
// clear refusals that leave no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "HostCliSupport.h"
#include "HostRenderFixture.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kCaption = 16;  // the caption strip under tiles narrower than 640 px
constexpr Rgba8 kDefaultBackground{0x20, 0x20, 0x20, 255};

// A fresh scratch directory (not created) for one test.
std::string Scratch(const std::string& name) {
  const std::string path = ScratchPath("sheet_" + name);
  std::error_code ignored;
  fs::remove_all(path, ignored);
  return path;
}

struct Grid {
  unsigned tileWidth, tileHeight, columns;
  // Pixel (x, y) of slot `slot`'s tile, x from the left, y from the tile's top.
  Rgba8 Tile(const Image& sheet, unsigned slot, unsigned x, unsigned y) const {
    const unsigned left = (slot % columns) * tileWidth;
    const unsigned top = (slot / columns) * (tileHeight + kCaption);
    return sheet.At(left + x, sheet.height - 1 - (top + y));
  }
  Rgba8 Caption(const Image& sheet, unsigned slot, unsigned x, unsigned y) const {
    return Tile(sheet, slot, x, tileHeight + y);
  }
  std::vector<double> Sums(const Image& sheet, unsigned slot) const {
    std::vector<double> sums(3, 0.0);
    for (unsigned y = 0; y < tileHeight; ++y) {
      for (unsigned x = 0; x < tileWidth; ++x) {
        const Rgba8 c = Tile(sheet, slot, x, y);
        sums[0] += c.r;
        sums[1] += c.g;
        sums[2] += c.b;
      }
    }
    return sums;
  }
  size_t CaptionPixelsNot(const Image& sheet, unsigned slot, Rgba8 colour) const {
    size_t count = 0;
    for (unsigned y = 0; y < kCaption; ++y)
      for (unsigned x = 0; x < tileWidth; ++x) count += Caption(sheet, slot, x, y) != colour ? 1 : 0;
    return count;
  }
};

Image ReadSheet(const std::string& path) {
  Image image;
  std::string error;
  EXPECT_TRUE(fxhost::ReadPng(path, image, &error)) << error;
  return image;
}

TEST(HostCliSheet, ShowsEveryPaletteSideBySide) {
  const std::string out = Scratch("palettes") + "/nested/sheet.png";
  const RunResult run = RunFxhost("sheet --size 64x36 --warmup 2 -o " + Quote(out));
  ASSERT_EQ(run.status, 0) << run.Both();
  EXPECT_NE(run.out.find("5 tiles of 64x36"), std::string::npos) << run.out;
  const Image sheet = ReadSheet(out);
  // Five tiles: three columns, two rows, each tile with its caption strip.
  ASSERT_EQ(sheet.width, 3u * 64u);
  ASSERT_EQ(sheet.height, 2u * (36u + kCaption));
  EXPECT_EQ(CountPixels(sheet, [](unsigned, unsigned, Rgba8 c) { return c.a != 255; }), 0u) << "composited";

  const Grid grid{64, 36, 3};
  std::vector<std::vector<double>> sums;
  for (unsigned slot = 0; slot < 5; ++slot) sums.push_back(grid.Sums(sheet, slot));
  for (unsigned a = 0; a < 5; ++a) {
    // The effect drew something over the background.
    EXPECT_NE(sums[a], grid.Sums(sheet, 5)) << "tile " << a << " is empty";
    for (unsigned b = a + 1; b < 5; ++b) {
      double difference = 0.0;
      for (int c = 0; c < 3; ++c) difference += std::fabs(sums[a][c] - sums[b][c]);
      EXPECT_GT(difference, 255.0) << "tiles " << a << " and " << b << " have the same colours";
    }
    EXPECT_GT(grid.CaptionPixelsNot(sheet, a, kDefaultBackground), 20u) << "no caption under tile " << a;
  }
  // The sixth slot is left empty: background, tile and caption alike.
  for (unsigned y = 0; y < 36; ++y)
    for (unsigned x = 0; x < 64; ++x) ASSERT_EQ(grid.Tile(sheet, 5, x, y), kDefaultBackground) << x << "," << y;
  EXPECT_EQ(grid.CaptionPixelsNot(sheet, 5, kDefaultBackground), 0u);
  fs::remove_all(Scratch("palettes"));
}

// The same look renders the same tile, whatever else is on the sheet.
TEST(HostCliSheet, ListedValuesPickTheLooksAndRepeatExactly) {
  const std::string dir = Scratch("values");
  const std::string both = dir + "/both.png", one = dir + "/one.png";
  const std::string common = "sheet --size 48x27 --warmup 2 --time 1.5 --set 'Petal Speed=0' ";
  const RunResult first = RunFxhost(common + "--values Ice,rose --columns 1 -o " + Quote(both));
  ASSERT_EQ(first.status, 0) << first.Both();
  const RunResult second = RunFxhost(common + "--vary palette --values 1 -o " + Quote(one));
  ASSERT_EQ(second.status, 0) << second.Both();
  const Image a = ReadSheet(both), b = ReadSheet(one);
  ASSERT_EQ(a.width, 48u);
  ASSERT_EQ(a.height, 2u * (27u + kCaption));
  ASSERT_EQ(b.width, 48u);
  ASSERT_EQ(b.height, 27u + kCaption);
  const Grid column{48, 27, 1};
  EXPECT_NE(column.Sums(a, 0), column.Sums(a, 1)) << "Ice and Rose look alike";
  size_t different = 0;
  for (unsigned y = 0; y < 27; ++y)
    for (unsigned x = 0; x < 48; ++x) different += column.Tile(a, 1, x, y) != column.Tile(b, 0, x, y) ? 1 : 0;
  EXPECT_EQ(different, 0u) << "the Rose tile differs between the two sheets";
  fs::remove_all(dir);
}

// The test plugin fills its frame with premultiplied (68, 34, 170, 170)
// times Output Level: the sweep 0, 0.5, 1 composited over the background.
TEST(HostCliSheet, SweepsARangeOverTheBackground) {
  const std::string out = Scratch("sweep") + ".png";
  const RunResult run = RunFxhost("sheet " + Quote(MISBEHAVING_PLUGIN_PATH) +
                                            " --vary Output_Level --steps 3 --size 120x6 --warmup 0 --columns 3"
                                            " --background '#336699' -o " + Quote(out));
  ASSERT_EQ(run.status, 0) << run.Both();
  const Image sheet = ReadSheet(out);
  ASSERT_EQ(sheet.width, 360u);
  ASSERT_EQ(sheet.height, 6u + kCaption);
  const Grid grid{120, 6, 3};
  const double background[3] = {0x33, 0x66, 0x99};
  const double fill[4] = {68, 34, 170, 170};
  for (unsigned slot = 0; slot < 3; ++slot) {
    const double level = 0.5 * slot;
    const Rgba8 c = grid.Tile(sheet, slot, 60, 3);
    const std::uint8_t got[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) {
      const double expected = fill[k] * level + background[k] * (1.0 - fill[3] * level / 255.0);
      EXPECT_NEAR(got[k], expected, 2.0) << "tile " << slot << " channel " << k;
    }
    EXPECT_GT(grid.CaptionPixelsNot(sheet, slot, Rgba8{0x33, 0x66, 0x99, 255}), 20u) << "no caption " << slot;
  }
  std::remove(out.c_str());
}

TEST(HostCliSheet, TakesAStillPictureAsInput) {
  const std::string dir = Scratch("still");
  fs::create_directories(dir);
  const std::string still = dir + "/still.png", out = dir + "/sheet.png";
  std::string error;
  ASSERT_TRUE(fxhost::WritePng(still, OpaqueRamp(100, 50), &error)) << error;
  // Full frame: every pixel of the still is graded, nothing of the magenta background shows.
  const RunResult run = RunFxhost("sheet --input " + Quote(still) +
                                            " --set 'Scope=Full Frame' --values Ice --size 40x20 --warmup 1"
                                            " --background ff00ff -o " + Quote(out));
  ASSERT_EQ(run.status, 0) << run.Both();
  const Image sheet = ReadSheet(out);
  ASSERT_EQ(sheet.width, 40u);
  ASSERT_EQ(sheet.height, 20u + kCaption);
  const Grid grid{40, 20, 1};
  size_t background = 0;
  for (unsigned y = 0; y < 20; ++y)
    for (unsigned x = 0; x < 40; ++x) background += grid.Tile(sheet, 0, x, y) == Rgba8{255, 0, 255, 255} ? 1 : 0;
  EXPECT_EQ(background, 0u);
  fs::remove_all(dir);
}

// --input reads what render reads: a plain colour through the full-frame
// grade lights the tile by the colour's brightness.
TEST(HostCliSheet, ReadsInputsLikeRender) {
  const std::string dir = Scratch("colours");
  const Grid grid{32, 18, 1};
  std::vector<double> brightness;
  for (const char* colour : {"000000", "ffffff"}) {
    const std::string out = dir + "/" + colour + ".png";
    const RunResult run = RunFxhost(std::string("sheet --input color:#") + colour +
                                              " --set 'Scope=Full Frame' --values Gold --size 32x18 --warmup 1 -o " +
                                              Quote(out));
    ASSERT_EQ(run.status, 0) << run.Both();
    const std::vector<double> sums = grid.Sums(ReadSheet(out), 0);
    brightness.push_back(sums[0] + sums[1] + sums[2]);
  }
  EXPECT_GT(brightness[1], brightness[0] + 32.0 * 18.0 * 3.0 * 20.0) << "white lights the tile no more than black";
  const RunResult still = RunFxhost("sheet --input performer:still --values Ice --size 32x18 --warmup 1 -o " +
                                              Quote(dir + "/still.png"));
  EXPECT_EQ(still.status, 0) << still.Both();
  fs::remove_all(dir);
}

// Progress counts every frame of every look (the warm-up frames before 0 s
// are not rendered); it shows on a terminal or when asked for, never in a log
// otherwise, and leaves stdout to the summary.
TEST(HostCliSheet, ShowsProgressOverLooksAndFramesWhenAsked) {
  const std::string out = Scratch("progress") + ".png";
  const struct {
    std::string arguments;
    bool asked;
    unsigned frames;
  } cases[] = {
      {"--values Ice,Rose --warmup 2", true, 6},
      {"--values Ice,Rose,Gold --warmup 3 --time 0.05 --fps 20", true, 6},  // t = -0.1 and -0.05 are skipped
      {"--values Ice,Rose --warmup 2", false, 0},
  };
  for (const auto& c : cases) {
    const RunResult run =
        RunFxhost("sheet --size 32x18 " + c.arguments + (c.asked ? " --progress" : "") + " -o " + Quote(out));
    ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.Both();
    const std::string total = std::to_string(c.frames);
    EXPECT_EQ(HasLine(run.err, "\\[#+\\]  " + total + "/" + total + "  [0-9.]+ fps  [0-9:]+ taken"), c.asked)
        << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.err.find(" fps") != std::string::npos, c.asked) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.out.find(" fps"), std::string::npos) << run.out;
    std::remove(out.c_str());
  }
}

// Anything wrong with the request: a message, a failure status, and no file.
TEST(HostCliSheet, RefusesBadRequestsAndWritesNothing) {
  const std::string dir = Scratch("refused");
  const std::string out = dir + "/sheet.png";
  const struct {
    std::string arguments;
    const char* message;
    int status;  // as the exit status table in docs/fxhost.md says
  } cases[] = {
      {"--vary Nope", "no parameter 'Nope'", 2},
      {"--vary Flower_Size --values 0.05,9", "outside its range", 2},
      {"--values Teal", "option parameter 'Palette'", 2},
      {"--vary Flower_Size --steps 3 --values 0.1,0.2", "excludes", 2},
      {"--vary Flower_Size --steps 1", "steps", 2},
      {"--set Grade=2", "outside its range", 2},
      {"--background grey", "not a colour", 2},
      {"--size 0x5", "WxH", 2},
      {"--input " + Quote(dir + "/missing.png"), "cannot read", 4},
      {Quote(MISBEHAVING_PLUGIN_PATH) + " --vary Fault --values None,Blend", "GL_BLEND", 1},
      {Quote(PASSTHROUGH_PLUGIN_PATH), "no parameter 'Palette'", 2},
      {"/nonexistent/libnothing.so", "cannot load plugin", 3},
  };
  for (const auto& c : cases) {
    const RunResult run =
        RunFxhost("sheet --size 32x18 --warmup 0 " + c.arguments + " -o " + Quote(out));
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.Both();
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << "\n" << run.Both();
    EXPECT_FALSE(fs::exists(dir)) << c.arguments << " left " << dir;
  }
  const RunResult wrongType = RunFxhost("sheet -o " + Quote(dir + "/sheet.jpg"));
  EXPECT_EQ(wrongType.status, 2);
  EXPECT_NE(wrongType.err.find(".png"), std::string::npos) << wrongType.Both();
  const RunResult noOutput = RunFxhost("sheet --size 32x18");
  EXPECT_EQ(noOutput.status, 2);
  EXPECT_NE(noOutput.err.find("no output given"), std::string::npos) << noOutput.Both();
  EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
}  // namespace hosttest
