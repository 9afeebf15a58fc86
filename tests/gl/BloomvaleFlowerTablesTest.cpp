// Bloomvale's flower heads come from per-frame cell tables and per-tile cell
// lists, and its main pass is drawn in two parts. Whatever that machinery
// does, the picture must be the one a plain per-pixel search draws, bit for
// bit (float host framebuffer): for a still body the 3 x 3 search, and for a
// body that flings its heads a search wide enough to reach them, where the
// 3 x 3 search cuts them along cell borders.
#include <memory>
#include <string>
#include <vector>

#include "FieldTestSupport.h"
#include "GLAllocationCounter.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "ReferenceBloomvale.h"
#include "effects/bloomvale/Bloomvale.h"

namespace {

using field_test::SetParam;

struct Setting {
  const char* name;
  float value;
};

class BloomvaleFlowerTables : public HostClockGLTest {
 protected:

  // Renders `frames` frames of the disc whose centre x is `discX(frame)` and
  // returns the last one, read from a float host framebuffer.
  template <typename DiscX>
  std::vector<RGBA> Render(Bloomvale& effect, const std::vector<Setting>& settings, int w, int h, int frames,
                           DiscX discX) {
    return RenderPictures(effect, settings, w, h, frames,
                          [&](int f) { return ShadedDisc(w, h, discX(f), 0.5f, 0.3f, DiscEdge::Soft); });
  }

  // The same with the input picture of each frame given.
  template <typename Picture>
  std::vector<RGBA> RenderPictures(Bloomvale& effect, const std::vector<Setting>& settings, int w, int h,
                                   int frames, Picture picture) {
    for (const Setting& s : settings) SetParam(effect, s.name, s.value);
    const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(w), static_cast<FFUInt32>(h)};
    EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    HostTarget target(w, h, HostTarget::Format::Float);
    for (int f = 0; f < frames; ++f) {
      InputTexture input(w, h, picture(f));
      EXPECT_EQ(RenderFrame(effect, target, input, 3.0 + f / 60.0), FF_SUCCESS);
    }
    std::vector<RGBA> pixels = target.Read();
    effect.DeInitGL();
    return pixels;
  }
};

int Covered(const std::vector<RGBA>& pixels) {
  int covered = 0;
  for (const RGBA& p : pixels) covered += p[3] > 0.0f;
  return covered;
}

TEST_F(BloomvaleFlowerTables, StillBodyDrawsWhatThePlainSearchDraws) {
  const struct Case {
    const char* what;
    std::vector<Setting> settings;
  } cases[] = {
      {"defaults", {}},
      {"smallest dense flowers", {{"Flower_Size", 0.015f}, {"Flower_Density", 1.0f}, {"Edge_Width", 1.0f}}},
      {"largest flowers", {{"Flower_Size", 0.2f}, {"Palette", 2}}},
      {"main pass at 50 %", {{"Render_Scale", 3}}},
      {"relief", {{"Volume_3D", 0.6f}, {"Palette", 3}}},
      {"motion reveal", {{"Motion_Mode", 1}, {"Motion", 0.5f}}},
      {"full frame", {{"Scope", 0}}},
      {"no petals", {{"Petal_Speed", 0.0f}}},
  };
  const int w = 320, h = 180;
  auto still = [](int) { return 0.45f; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bloomvale product;
    ReferenceBloomvale search(1);
    const std::vector<RGBA> got = Render(product, c.settings, w, h, 5, still);
    const std::vector<RGBA> want = Render(search, c.settings, w, h, 5, still);
    EXPECT_GT(Covered(want), w * h / 20) << "the reference drew next to nothing";
    EXPECT_EQ(DifferingPixels(got, want), 0);
  }
}

// Degenerate outputs: a strip a few pixels high, where one tile spans more
// petal cells than the tile pass searches, and a strip so wide that the
// flower table of the smallest flowers is wider than a texture can be (it is
// folded into bands).
TEST_F(BloomvaleFlowerTables, StripsDrawWhatThePlainSearchDraws) {
  const struct Case {
    const char* what;
    int width, height;
    std::vector<Setting> settings;
  } cases[] = {
      // Big flowers keep the heads within the tile lists' room; rare petals
      // leave tiles whose only petal lies beyond the 64 cells searched.
      {"3 pixels high, big flowers, rare petals", 640, 3, {{"Petals", 0.01f}, {"Flower_Size", 0.2f}}},
      {"170 : 1 at the smallest flowers", 16320, 96, {{"Flower_Size", 0.015f}, {"Flower_Density", 0.3f}, {"Edge_Width", 0.15f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opaque blocks a few picture heights wide with gaps between: edges all
    // along the strip, whose field keeps them (it is 480 texels across).
    std::vector<RGBA> blocks(static_cast<size_t>(c.width) * c.height, RGBA{0, 0, 0, 0});
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if ((x * 24 / c.width) % 2 == 0) blocks[static_cast<size_t>(y) * c.width + x] = {0.6f, 0.5f, 0.4f, 1.0f};
    auto picture = [&](int) { return blocks; };
    Bloomvale product;
    ReferenceBloomvale search(1);
    const std::vector<RGBA> got = RenderPictures(product, c.settings, c.width, c.height, 3, picture);
    const std::vector<RGBA> want = RenderPictures(search, c.settings, c.width, c.height, 3, picture);
    EXPECT_GT(Covered(want), c.width * c.height / 50) << "the reference drew next to nothing";
    EXPECT_EQ(DifferingPixels(got, want), 0);
  }
}

// Where a tile's list cannot have room for every head it may meet (lists
// that long would not fit a texture), the host log says so once per instance.
TEST_F(BloomvaleFlowerTables, ListsCutShortAreToldOnce) {
  auto countNotes = [] {
    int notes = 0;
    for (const std::string& line : Log()) notes += line.find("some heads are left out") != std::string::npos;
    return notes;
  };
  auto still = [](int) { return 0.45f; };
  {
    Bloomvale product;
    Render(product, {}, 320, 180, 3, still);
    EXPECT_EQ(countNotes(), 0);
  }
  Bloomvale strip;
  Render(strip, {{"Flower_Size", 0.015f}}, 3200, 16, 3, still);
  EXPECT_EQ(countNotes(), 1);
}

// A square frame, big flowers and a disc that sets off to the right and
// stops: the spring flings the heads up to about two cells, within reach of
// a 7 x 7 search (a 9 x 9 one finds nothing more), while a 3 x 3 search
// cuts them.
TEST_F(BloomvaleFlowerTables, FlungHeadsAreWhole) {
  const int w = 256, h = 256, frames = 24;
  const std::vector<Setting> settings = {{"Flower_Size", 0.1f}, {"Inertia", 1.5f}, {"Petal_Speed", 0.0f}};
  auto moving = [](int f) { return 0.3f + 0.5f * static_cast<float>(std::min(std::max(f - 3, 0), 14)) / 60.0f; };
  std::vector<RGBA> pictures[4];
  {
    Bloomvale product;
    pictures[0] = Render(product, settings, w, h, frames, moving);
  }
  const int radii[] = {1, 3, 4};
  for (int r = 0; r < 3; ++r) {
    ReferenceBloomvale search(radii[r]);
    pictures[r + 1] = Render(search, settings, w, h, frames, moving);
  }
  ASSERT_EQ(DifferingPixels(pictures[2], pictures[3]), 0) << "the 7 x 7 search is not wide enough for this motion";
  EXPECT_GT(DifferingPixels(pictures[1], pictures[2]), 50) << "no head was flung far enough to be cut";
  EXPECT_EQ(DifferingPixels(pictures[0], pictures[2]), 0);
}

TEST_F(BloomvaleFlowerTables, SteadyFramesCreateNoGLObjects) {
  const struct Case {
    const char* what;
    std::vector<Setting> settings;
  } cases[] = {
      {"defaults", {}},
      {"main pass at 50 %", {{"Render_Scale", 3}}},
      {"motion reveal", {{"Motion_Mode", 1}}},
      {"relief", {{"Volume_3D", 0.5f}}},
  };
  const int w = 160, h = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bloomvale effect;
    for (const Setting& s : c.settings) SetParam(effect, s.name, s.value);
    const FFGLViewportStruct viewport{0, 0, w, h};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    HostTarget target(w, h);
    InputTexture input(w, h, ShadedDisc(w, h, 0.5f, 0.5f, 0.3f, DiscEdge::Soft));
    // The first frames create what the frame needs.
    for (int f = 0; f < 3; ++f) ASSERT_EQ(RenderFrame(effect, target, input, f / 60.0), FF_SUCCESS);
    gl_allocations::Start();
    for (int f = 3; f < 8; ++f) EXPECT_EQ(RenderFrame(effect, target, input, f / 60.0), FF_SUCCESS);
    EXPECT_EQ(gl_allocations::Stop(), 0);
    effect.DeInitGL();
  }
}

}  // namespace
