// Setting parameters as a user writes them (--set NAME=VALUE), where the
// frames of a render go, and the PNG files they go into.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "HostRenderFixture.h"
#include "host/ParamAssignment.h"
#include "host/PluginDescription.h"
#include "media/FramePaths.h"

namespace hosttest {
namespace {

using fxhost::ParamAssignment;
using fxhost::ParamDescription;
using fxhost::ResolveAssignment;

// Checks how NAME=VALUE text becomes a parameter index and a float, how an output argument becomes
// numbered frame paths, and how an image comes back from a PNG file. The assignment tests share a
// fixture that reads the plugin's own parameter table before each test, then feed rows of text to
// ResolveAssignment against it. The lookup test builds a small table by hand, with names that
// differ only in case. Refusal rows are matched by a fragment of the error text. The path and PNG
// tests work without the fixture and delete what they create in the scratch area.
struct ResolveCase {
  const char* text;
  FFUInt32 index;  // wanted parameter
  float value;     // wanted value sent
};

struct RefuseCase {
  const char* text;
  const char* message;  // part of the error
};

// Bloomvale's table, read through plugMain with display names.
class HostParamAssignment : public HostGLTest {
 protected:
  // A fatal failure in the base SetUp only returns from that function, so it is checked here
  // before the plugin is used. The instance has to exist before the table is read, because display
  // names are asked of an instance.
  void SetUp() override {
    HostGLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(plugin.Initialise());
    void* instance = Instantiate(320, 180);
    ASSERT_NE(instance, nullptr);
    std::string error;
    ASSERT_TRUE(fxhost::DescribeParameters(plugin, instance, params, &error)) << error;
  }
  // Position must equal parameter index: the tests look up params[c.index] directly.
  std::vector<ParamDescription> params;
};

TEST_F(HostParamAssignment, ResolvesNamesDisplayNamesElementsAndNumbers) {
  // The part after '=' is looked up among the elements of the named parameter only, so "Luma Key"
  // can be element 1 of parameter 21 and also name parameter 22. An option sends its element's
  // value as a float: Palette runs Fire, Rose, Ice, Violet, Gold, so Ice gives 2.
  const ResolveCase cases[] = {
      {"Flower_Size=0.05", 1, 0.05f},        // name
      {"Flower Size=0.05", 1, 0.05f},        // display name
      {"flower_size=0.1", 1, 0.1f},          // name, any case
      {"FLOWER SIZE=0.2", 1, 0.2f},          // display name, any case; the maximum
      {" Grade = 0 ", 5, 0.0f},              // spaces around
      {"Wind=-1", 8, -1.0f},                 // the minimum
      {"Wind=-0.25e0", 8, -0.25f},
      {"Palette=Ice", 0, 2.0f},              // element name
      {"Palette=gold", 0, 4.0f},             // element name, any case
      {"Palette=3", 0, 3.0f},                // element index
      {"Scope=Full Frame", 20, 0.0f},
      {"scope=person", 20, 1.0f},
      {"Mask_Source=Luma Key", 21, 1.0f},    // an element that is also a display name elsewhere
      {"Luma Key=0.3", 22, 0.3f},            // ... and the parameter it names
      {"Render_Scale=50%", 23, 3.0f},
      {"Render Scale=75%", 23, 2.0f},
      {"Material=Leaf Paper", 17, 4.0f},
      {"Material=11", 17, 11.0f},
      {"Motion_Decay=0.99", 13, 0.99f},
  };
  for (const ResolveCase& c : cases) {
    // Fresh for each row, so a row cannot pass on values left by the one before.
    ParamAssignment assignment;
    std::string error;
    ASSERT_TRUE(ResolveAssignment(params, c.text, assignment, &error)) << c.text << ": " << error;
    EXPECT_EQ(assignment.index, c.index) << c.text;
    EXPECT_EQ(assignment.value, c.value) << c.text;
    // The result carries the table's own name whatever spelling was typed: "FLOWER SIZE=0.2" still
    // reports Flower_Size.
    EXPECT_EQ(assignment.name, params[c.index].name) << c.text;
  }
}

TEST_F(HostParamAssignment, RefusesWithAMessageThatSaysWhy) {
  // Each stage of the check has its own message. 1e50 is a number but exceeds the largest float,
  // about 3.4e38, so it is refused as too large, while 0.3 converts and then fails the range.
  // Palette has five elements, so 5 is the first index past the end.
  const RefuseCase cases[] = {
      {"Flower_Sizes=0.05", "unknown parameter 'Flower_Sizes'"},
      {"=0.05", "no parameter name"},
      {"Flower_Size", "is not NAME=VALUE"},
      {"Flower_Size=", "no value given for parameter 'Flower_Size'"},
      {"Flower_Size=big", "bad value 'big' for parameter 'Flower_Size': not a number"},
      {"Flower_Size=0.05x", "not a number"},
      {"Flower_Size=nan", "not a number"},
      {"Flower_Size=inf", "not a number"},
      {"Flower_Size=1e50", "too large"},
      {"Flower_Size=0.3", "outside its range 0.015..0.2"},
      {"Wind=-1.5", "outside its range -1..1"},
      {"Palette=Teal", "bad value 'Teal' for option parameter 'Palette'"},
      {"Palette=5", "0 \"Fire\", 1 \"Rose\", 2 \"Ice\", 3 \"Violet\", 4 \"Gold\""},
      {"Palette=-1", "option parameter 'Palette'"},
      {"Palette=1.5", "option parameter 'Palette'"},
  };
  for (const RefuseCase& c : cases) {
    ParamAssignment assignment;
    std::string error;
    EXPECT_FALSE(ResolveAssignment(params, c.text, assignment, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
}

// Exact matches win; a name that matches two parameters only ignoring case is refused.
TEST(HostParamLookup, ExactMatchFirstThenUnambiguousIgnoringCase) {
  // "gain" fits parameter 0 and parameter 1 when case is ignored, while "loud" fits only parameter
  // 1, through its display name. "GAIN" must pick parameter 1 by its exact spelling although
  // parameter 0 also matches without case.
  std::vector<ParamDescription> params(3);
  params[0].index = 0;
  params[0].name = "Gain";
  params[0].displayName = "Gain";
  params[1].index = 1;
  params[1].name = "GAIN";
  params[1].displayName = "Loud";
  params[2].index = 2;
  params[2].name = "Soft_Edge";
  params[2].displayName = "Soft Edge";

  struct Case {
    const char* name;
    int index;  // -1: none
  };
  const Case cases[] = {{"Gain", 0}, {"GAIN", 1}, {"loud", 1}, {"soft edge", 2}, {"SOFT_EDGE", 2}, {"gain", -1},
                        {"Soft", -1}};
  for (const Case& c : cases) {
    std::string error;
    const ParamDescription* found = fxhost::FindParameter(params, c.name, &error);
    if (c.index < 0) {
      EXPECT_EQ(found, nullptr) << c.name;
    } else {
      ASSERT_NE(found, nullptr) << c.name << ": " << error;
      EXPECT_EQ(found->index, static_cast<FFUInt32>(c.index)) << c.name;
    }
  }
  std::string error;
  // The loop sees only a null result, which an unknown name gives too; the message proves that
  // "gain" failed for having two matches.
  fxhost::FindParameter(params, "gain", &error);
  EXPECT_NE(error.find("ambiguous"), std::string::npos) << error;
}

TEST(HostFramePaths, NamesFramesFromTheOutputArgument) {
  // Has to exist on disk before the paths are built, for the row that names a directory already
  // there.
  const std::string existing = ScratchPath("frame_paths_dir");
  std::filesystem::create_directories(existing);
  struct Case {
    std::string output;
    unsigned frames;
    std::string first, tenth, directory;
  };
  // A name without .png or a frame number is taken as a directory and gets frame_0001.png and so
  // on. For a plain .png name the frame count decides: one frame keeps "still.png", two give
  // "still_0001.png". "%%" stands for a literal percent sign.
  const Case cases[] = {
      {"out", 3, "out/frame_0001.png", "out/frame_0010.png", "out"},
      {"renders/take2", 3, "renders/take2/frame_0001.png", "renders/take2/frame_0010.png", "renders/take2"},
      {"out/", 3, "out/frame_0001.png", "out/frame_0010.png", "out/"},
      {existing, 1, existing + "/frame_0001.png", existing + "/frame_0010.png", existing},
      {"shots/f_%04d.png", 3, "shots/f_0001.png", "shots/f_0010.png", "shots"},
      {"f%d.PNG", 3, "f1.PNG", "f10.PNG", "."},
      {"a%%b_%03d.png", 3, "a%b_001.png", "a%b_010.png", "."},
      {"still.png", 1, "still.png", "still.png", "."},
      {"dir/still.png", 2, "dir/still_0001.png", "dir/still_0010.png", "dir"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto paths = fxhost::FramePaths::FromOutput(c.output, c.frames, &error);
    ASSERT_TRUE(paths.has_value()) << c.output << ": " << error;
    EXPECT_EQ(paths->PathFor(1), c.first) << c.output;
    // Frame 10 shows the padding: %04d gives 0010 and %d gives plain 10. It lies beyond the frame
    // counts in the table, so PathFor must not be limited by them.
    EXPECT_EQ(paths->PathFor(10), c.tenth) << c.output;
    EXPECT_EQ(paths->Directory(), c.directory) << c.output;
  }
  std::filesystem::remove_all(existing);
}

TEST(HostFramePaths, RefusesNamesItCannotNumberOrWrite) {
  const struct {
    const char* output;
    const char* message;
  } cases[] = {
      {"", "no output"},
      {"f_%04d_%04d.png", "more than one frame number"},
      {"f_%s.png", "only %d or %0Nd"},
      {"f_%4d.png", "only %d or %0Nd"},
      {"f_%010d.png", "only %d or %0Nd"},
      {"f_%04d", "must end in .png"},
      {"clip.mp4", "must be a directory or a .png file"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(fxhost::FramePaths::FromOutput(c.output, 3, &error).has_value()) << c.output;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.output << " gave: " << error;
  }
}

// PNG files hold straight alpha, top row first; images hold premultiplied
// colour, bottom row first.
TEST(HostPng, WritesStraightAlphaTopDownAndReadsItBack) {
  // Colours are premultiplied, so no channel exceeds its alpha. The clear pixel has alpha 0, where
  // dividing by alpha is impossible and zeros are expected in the file.
  Image image(3, 2);
  image.Set(0, 0, {68, 34, 170, 170});   // bottom left
  image.Set(1, 0, {255, 255, 255, 255});
  image.Set(2, 0, {0, 0, 0, 0});
  image.Set(0, 1, {10, 20, 30, 40});     // top left
  image.Set(1, 1, {0, 0, 0, 255});
  image.Set(2, 1, {1, 1, 1, 1});
  const std::string path = ScratchPath("png_round_trip.png");
  std::string error;
  ASSERT_TRUE(fxhost::WritePng(path, image, &error)) << error;

  int w = 0, h = 0, channels = 0;
  // Asking for 4 channels makes every pixel four bytes, so the picture is 3 * 2 * 4 = 24 bytes and
  // a row is 12. The size is asserted before bytes up to index 23 are read.
  stbi_uc* raw = stbi_load(path.c_str(), &w, &h, &channels, 4);
  ASSERT_NE(raw, nullptr);
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 2);
  // Row 0 of the file is the top of the picture.
  const Rgba8 fileTopLeft{raw[0], raw[1], raw[2], raw[3]};
  // The second file row starts at byte 12, and its third pixel at 12 + 2 * 4 = 20.
  const Rgba8 fileBottomLeft{raw[12], raw[13], raw[14], raw[15]};
  const Rgba8 fileBottomRight{raw[20], raw[21], raw[22], raw[23]};
  stbi_image_free(raw);
  EXPECT_EQ(fileBottomLeft, (Rgba8{102, 51, 255, 170}));   // 68 * 255 / 170 = 102, ...
  EXPECT_EQ(fileTopLeft, (Rgba8{64, 128, 191, 40}));      // rounded: 63.75, 127.5, 191.25
  EXPECT_EQ(fileBottomRight, (Rgba8{0, 0, 0, 0}));

  Image back;
  ASSERT_TRUE(fxhost::ReadPng(path, back, &error)) << error;
  // ReadPng has to flip the rows and premultiply again, which rounds a second time: 64 * 40 / 255
  // = 10.04 returns to 10.
  EXPECT_TRUE(PixelsMatch(back, image, 1));
  // A missing directory is an error for WritePng, not something it creates.
  EXPECT_FALSE(fxhost::WritePng(ScratchPath("no/such/dir/x.png"), image, &error));
  EXPECT_FALSE(fxhost::ReadPng(ScratchPath("no_such_file.png"), back, &error));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace hosttest
