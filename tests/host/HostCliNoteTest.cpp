// The note fxhost gives when the input has no alpha edge for the flowers:
// an opaque picture, sequence or colour under settings that key by alpha
// (or take the full frame) makes the whole frame the mask, and the effect
// only grades. The note is advice, not an error, and only for plugins that
// have those settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HostCliSupport.h"
#include "HostRenderFixture.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNote = "grows no flowers";

void WritePicture(const std::string& path, const Image& picture) {
  std::string error;
  ASSERT_TRUE(fxhost::WritePng(path, picture, &error)) << error;
}

TEST(HostCliNote, OpaqueInputsThatGrowNoFlowersAreNoted) {
  const std::string dir = ScratchDirectory("opaque_note");
  fs::create_directories(dir + "/opaque");
  fs::create_directories(dir + "/mixed");
  WritePicture(dir + "/photo.png", OpaqueRamp(40, 24));
  for (const char* name : {"/opaque/f_01.png", "/opaque/f_02.png", "/mixed/f_01.png"})
    WritePicture(dir + name, OpaqueRamp(40, 24));
  // The second frame of "mixed" has a transparent half: an edge to grow on.
  WritePicture(dir + "/mixed/f_02.png", LeftHalf(40, 24, {200, 100, 50, 255}));

  const std::string render = "render --size 32x18 --frames 2 ";
  const std::string sheet = "sheet --size 32x18 --warmup 1 ";
  const struct {
    const char* name;
    std::string arguments;
    bool noted;
    std::vector<std::string> words;  // in the note
  } cases[] = {
      {"opaque colour", render + "-i color:#3366CC", true,
       {"render: note: every pixel of the colour #3366CC", "Scope \"Person\" and Mask_Source \"Alpha (ZelAlpha)\"",
        "--set Mask_Source=Person (finds the person", "--set Mask_Source=\"Luma Key\"", "input with alpha"}},
      {"opaque colour, full frame", render + "-i color:#3366CC --set 'Scope=Full Frame'", true,
       {"Scope \"Full Frame\"", "--set Scope=Person --set Mask_Source=Person",
        "--set Scope=Person --set Mask_Source=\"Luma Key\""}},
      {"opaque colour keyed by luma", render + "-i color:#3366CC --set 'Mask_Source=Luma Key'", false, {}},
      {"opaque colour, the person network", render + "-i color:#3366CC --set Mask_Source=Person", false, {}},
      {"translucent colour", render + "-i 'color:0.2,0.4,0.6,0.5'", false, {}},
      {"the performer", render, false, {}},
      {"opaque picture", render + "-i " + Quote(dir + "/photo.png"), true, {"the picture '" + dir + "/photo.png'"}},
      {"opaque sequence", render + "-i " + Quote(dir + "/opaque"), true, {"sequence '" + dir + "/opaque'"}},
      {"sequence with an edge later", render + "-i " + Quote(dir + "/mixed"), false, {}},
      {"a plugin without those settings", "render " + Quote(PASSTHROUGH_PLUGIN_PATH) +
       " --size 32x18 --frames 2 -i color:#3366CC", false, {}},
      {"sheet of an opaque colour", sheet + "--values Ice --input color:#3366CC", true,
       {"sheet: note: every pixel of the colour #3366CC"}},
      {"sheet varying the mask source", sheet + "--vary Mask_Source --input color:#3366CC", true,
       {"in the tiles Mask Source = Alpha (ZelAlpha): ", "Mask_Source \"Alpha (ZelAlpha)\""}},
      {"sheet of the performer", sheet + "--values Ice", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool isSheet = c.arguments.rfind("sheet", 0) == 0;
    const std::string out = dir + (isSheet ? "/sheet.png" : "/out");
    const RunResult run = RunFxhost(c.arguments + " -o " + Quote(out));
    ASSERT_EQ(run.status, 0) << run.Both();
    EXPECT_TRUE(fs::exists(out)) << "a note is no failure: the output is written";
    EXPECT_EQ(run.err.find(kNote) != std::string::npos, c.noted) << run.Both();
    for (const std::string& word : c.words) EXPECT_NE(run.err.find(word), std::string::npos) << word << "\n" << run.err;
    // Once per run.
    EXPECT_EQ(run.err.find(kNote), run.err.rfind(kNote)) << run.err;
    fs::remove_all(out);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hosttest
