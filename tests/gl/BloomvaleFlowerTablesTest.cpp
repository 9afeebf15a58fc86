// Bloomvale's flower heads come from per-frame cell tables and per-tile cell
// lists, and its main pass is drawn in two parts. Whatever that machinery
// does, the picture must be the one a plain per-pixel search draws, bit for
// bit (float host framebuffer): for a still body the 3 x 3 search, and for a
// body that flings its heads a search wide enough to reach them, where the
// 3 x 3 search cuts them along cell borders.
#include <algorithm>
#include <functional>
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

// Tiles whose mask is provably empty are left to a clear: the picture must
// be the one the program draws there, bit for bit, where the decision is
// closest to wrong: the inertia at its largest moving lookups into the body,
// the sampler's wrap mode bringing the picture's far edge in at the near one,
// the luma key on an opaque dark frame, and the reveal.
class QuietSwitch : public Bloomvale {
 public:
  explicit QuietSwitch(bool quiet) { quietTilesOn = quiet; }
  using Bloomvale::ShownTiles;
};

TEST_F(BloomvaleFlowerTables, QuietTilesDrawWhatTheProgramDraws) {
  const int w = 320, h = 180, frames = 7;
  // A disc that walks right fast (the last frame sees the spring's largest
  // lag); pictures of iw x ih texels.
  auto walking = [](int f, int iw, int ih) {
    const float x = 0.35f + 0.06f * static_cast<float>(f);
    return ShadedDisc(iw, ih, x, 0.5f, 0.25f, DiscEdge::Soft);
  };
  // The disc and an opaque column at the far right edge, which a repeating
  // input brings in at the left edge (where a picture smaller than the
  // output is read half a texel beyond its edge).
  auto withColumn = [&](int f, int iw, int ih) {
    std::vector<RGBA> p = walking(f, iw, ih);
    for (int y = 0; y < ih; ++y) p[static_cast<size_t>(y) * iw + (iw - 1)] = {0.8f, 0.7f, 0.2f, 1.0f};
    return p;
  };
  // Opaque: a bright disc on a dark frame, for the luma key.
  auto opaqueDark = [&](int f, int iw, int ih) {
    std::vector<RGBA> p = walking(f, iw, ih);
    for (RGBA& c : p) {
      const float a = c[3];
      for (int k = 0; k < 3; ++k) c[k] = c[k] + 0.05f * (1.0f - a);
      c[3] = 1.0f;
    }
    return p;
  };
  const struct Case {
    const char* what;
    std::vector<Setting> settings;
    std::function<std::vector<RGBA>(int, int, int)> picture;
    int inputScale;       // the input's size in output sizes: 4 (blocks of input texels far
                          // smaller than the inertia's reach), or -2 (half) with a repeating input
  } cases[] = {
      {"walking, largest inertia", {{"Inertia", 2.0f}}, walking, 4},
      {"far column brought in by a repeating input", {{"Edge_Smooth", 0.0f}}, withColumn, -2},
      {"luma key on a dark frame", {{"Mask_Source", 1}, {"Luma_Key", 0.3f}}, opaqueDark, 1},
      {"reveal", {{"Motion_Mode", 1}, {"Motion", 0.7f}}, walking, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RGBA> pictures[2];
    int quietTiles = 0, tiles = 0;
    for (int quiet = 0; quiet < 2; ++quiet) {
      QuietSwitch effect(quiet == 1);
      for (const Setting& s : c.settings) SetParam(effect, s.name, s.value);
      const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(w), static_cast<FFUInt32>(h)};
      ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
      HostTarget target(w, h, HostTarget::Format::Float);
      for (int f = 0; f < frames; ++f) {
        const bool repeat = c.inputScale < 0;
        const int iw = repeat ? w / 2 : w * c.inputScale, ih = repeat ? h / 2 : h * c.inputScale;
        InputTexture input(iw, ih, c.picture(f, iw, ih));
        if (repeat) {
          glBindTexture(GL_TEXTURE_2D, input.Record().Handle);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
          glBindTexture(GL_TEXTURE_2D, 0);
        }
        ASSERT_EQ(RenderFrame(effect, target, input, 3.0 + f / 60.0), FF_SUCCESS);
      }
      pictures[quiet] = target.Read();
      if (quiet == 1 && effect.ShownTiles() != 0) {
        std::vector<unsigned char> shown(static_cast<size_t>((w + 15) / 16) * ((h + 15) / 16) * 4);
        glBindTexture(GL_TEXTURE_2D, effect.ShownTiles());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        for (size_t i = 0; i < shown.size(); i += 4) quietTiles += shown[i] == 0;
        tiles = static_cast<int>(shown.size() / 4);
      }
      effect.DeInitGL();
    }
    EXPECT_GT(quietTiles, tiles / 10) << "too few quiet tiles to show anything";
    EXPECT_LT(quietTiles, tiles) << "every tile quiet";
    EXPECT_GT(Covered(pictures[0]), w * h / 20) << "the program drew next to nothing";
    if (c.inputScale < 0) {
      // The far column shows at the left edge: the wrap mode matters here.
      int leftEdge = 0;
      for (int y = 0; y < h; ++y) leftEdge += pictures[0][static_cast<size_t>(y) * w][3] > 0.0f;
      EXPECT_GT(leftEdge, h / 2) << "the repeating input did not reach the left edge";
    }
    EXPECT_EQ(DifferingPixels(pictures[1], pictures[0]), 0);
  }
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
