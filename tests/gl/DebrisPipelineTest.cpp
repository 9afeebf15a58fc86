// Debris in the frame pipeline: when it runs, that it draws once into the host
// framebuffer, that it leaves the picture alone without live pieces, that
// "Auto" is Bloomvale's Leaf Paper, that the per-tile composite draws
// exactly what every pixel visiting all 96 pieces draws, and what a debris
// program that fails to build does.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DrawCounter.h"
#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "debris/DebrisMaterials.h"
#include "effects/bloomvale/Bloomvale.h"

namespace {

using field_test::SetParam;

constexpr int kW = 160, kH = 90;

// Bloomvale whose debris composite visits every piece at every pixel, in one draw.
class EveryPieceBloomvale : public Bloomvale {
 public:
  EveryPieceBloomvale() { VisitEveryPiece(true); }
  void VisitEveryPiece(bool every) {
    SetDebrisVisits(every ? debris::DebrisSystem::Visits::EveryPiece : debris::DebrisSystem::Visits::PerTile);
  }
};

// While alive, every shader source that holds `marker` reaches the GL
// broken, so that its program fails to build. GLEW's pointer is swapped.
class BreakShadersWith {
 public:
  explicit BreakShadersWith(const char* text) : previous(__glewShaderSource) {
    marker = text;
    real = previous;
    __glewShaderSource = BreakingShaderSource;
  }
  ~BreakShadersWith() { __glewShaderSource = previous; }
  BreakShadersWith(const BreakShadersWith&) = delete;
  BreakShadersWith& operator=(const BreakShadersWith&) = delete;

 private:
  static void GLAPIENTRY BreakingShaderSource(GLuint shader, GLsizei count, const GLchar* const* texts,
                                              const GLint* lengths) {
    for (GLsizei i = 0; i < count; ++i) {
      const std::string text = lengths && lengths[i] >= 0 ? std::string(texts[i], static_cast<size_t>(lengths[i]))
                                                          : std::string(texts[i]);
      if (text.find(marker) != std::string::npos) {
        const GLchar* broken = "#version 410 core\nthis does not compile\n";
        real(shader, 1, &broken, nullptr);
        return;
      }
    }
    real(shader, count, texts, lengths);
  }
  static inline const char* marker = nullptr;
  static inline PFNGLSHADERSOURCEPROC real = nullptr;
  PFNGLSHADERSOURCEPROC previous;
};

class DebrisPipeline : public HostClockGLTest {
 protected:
  // `frames` frames of a disc that moves right from frame 2 on (or stands),
  // with "Material" and "Debris" as given; the last frame, and whether each
  // frame ran debris with exactly one draw into the host framebuffer.
  std::vector<RGBA> Render(float material, float amount, bool moving, int frames, HostTarget::Format format,
                           bool* debrisEveryFrame = nullptr) {
    Bloomvale effect;
    return Render(effect, material, amount, moving, frames, format, debrisEveryFrame);
  }
  std::vector<RGBA> Render(Bloomvale& effect, float material, float amount, bool moving, int frames,
                           HostTarget::Format format, bool* debrisEveryFrame = nullptr, int width = kW,
                           int height = kH) {
    SetParam(effect, "Material", material);
    SetParam(effect, "Debris", amount);
    const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(width), static_cast<FFUInt32>(height)};
    EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    HostTarget target(width, height, format);
    bool debris = true;
    // Visiting every piece changes nothing but the pixels of its own frame
    // (the simulation and atlas never read the composite), and only the last
    // frame is read back: the frames before it visit per tile, which is far
    // cheaper, and the last one every piece.
    auto* everyPiece = dynamic_cast<EveryPieceBloomvale*>(&effect);
    if (everyPiece) everyPiece->VisitEveryPiece(false);
    for (int f = 0; f < frames; ++f) {
      if (everyPiece && f == frames - 1) everyPiece->VisitEveryPiece(true);
      const float x = moving ? 0.3f + 0.02f * static_cast<float>(std::max(f - 2, 0)) : 0.5f;
      InputTexture input(width, height, ShadedDisc(width, height, x, 0.45f, 0.3f, DiscEdge::Soft));
      draw_counter::Reset();
      EXPECT_EQ(RenderFrame(effect, target, input, 2.0 + f / 30.0), FF_SUCCESS);
      if (!everyPiece) {
        EXPECT_EQ(draw_counter::DrawsInto(target.Framebuffer()), 1) << "frame " << f;
      }
      debris = debris && effect.LastFrame().debris;
    }
    if (debrisEveryFrame) *debrisEveryFrame = debris;
    std::vector<RGBA> pixels = target.Read();
    effect.DeInitGL();
    return pixels;
  }
};

TEST_F(DebrisPipeline, RunsWithAMaterialAndAnAmountOnly) {
  const std::vector<RGBA> plain = Render(0.0f, 0.35f, true, 6, HostTarget::Format::Float);
  const struct {
    const char* what;
    float material, amount;
    bool runs;
  } cases[] = {
      {"Material None", 0.0f, 1.0f, false},
      {"Debris 0.001", 4.0f, 0.001f, false},
      {"Debris 0.0011", 4.0f, 0.0011f, true},
      {"Auto", 1.0f, 0.35f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool ran = false;
    const std::vector<RGBA> got = Render(c.material, c.amount, true, 6, HostTarget::Format::Float, &ran);
    EXPECT_EQ(ran, c.runs);
    // Without debris the frame is the one drawn without the debris subsystem.
    if (!c.runs) {
      EXPECT_EQ(DifferingPixels(got, plain), 0);
    }
  }
}

TEST_F(DebrisPipeline, WithoutLivePiecesThePictureIsTheEffects) {
  // A still body throws nothing: the composite hands on the effect output.
  const std::vector<RGBA> none = Render(0.0f, 1.0f, false, 6, HostTarget::Format::Rgba8);
  bool ran = false;
  const std::vector<RGBA> leaves = Render(4.0f, 1.0f, false, 6, HostTarget::Format::Rgba8, &ran);
  ASSERT_TRUE(ran);
  EXPECT_EQ(DifferingPixels(leaves, none), 0);
}

TEST_F(DebrisPipeline, AutoIsLeafPaperBitForBit) {
  bool ran = false;
  const std::vector<RGBA> leaves = Render(4.0f, 1.0f, true, 20, HostTarget::Format::Float, &ran);
  ASSERT_TRUE(ran);
  const std::vector<RGBA> autoMaterial = Render(1.0f, 1.0f, true, 20, HostTarget::Format::Float);
  EXPECT_EQ(DifferingPixels(autoMaterial, leaves), 0);
  // And the leaves are there: the frame is not the one without debris.
  const std::vector<RGBA> none = Render(0.0f, 1.0f, true, 20, HostTarget::Format::Float);
  EXPECT_GT(DifferingPixels(leaves, none), 20);
  for (const RGBA& p : leaves) ASSERT_LE(std::max({p[0], p[1], p[2]}), p[3]);
}

TEST_F(DebrisPipeline, TilesDrawWhatVisitingEveryPieceDraws) {
  // Every material with pieces in flight, on a float host framebuffer that
  // keeps every bit; two of them also at half render scale (the composite
  // then enlarges the effect target) and on an 8-bit one (the effect output
  // is then copied in as it is).
  constexpr int kWide = 320, kTall = 180, kFrames = 12;
  // Holds the main programs in the program cache, so that each instance
  // below does not compile them again.
  Bloomvale programHolder;
  const FFGLViewportStruct viewport{0, 0, kWide, kTall};
  ASSERT_EQ(programHolder.InitGL(&viewport), FF_SUCCESS);
  struct Setting {
    const char* name;
    float renderScale;  // "Render_Scale": Auto (full here) or 50%
    HostTarget::Format format;
  };
  const Setting settings[] = {{"full size", 0.0f, HostTarget::Format::Float},
                              {"50%", 3.0f, HostTarget::Format::Float},
                              {"8-bit host", 0.0f, HostTarget::Format::Rgba8}};
  std::vector<RGBA> withoutDebris[3];
  for (int s = 0; s < 3; ++s) {
    Bloomvale none;
    SetParam(none, "Render_Scale", settings[s].renderScale);
    withoutDebris[s] = Render(none, 0.0f, 1.0f, true, kFrames, settings[s].format, nullptr, kWide, kTall);
  }
  for (int row = 0; row < debris::kMaterialCount; ++row) {
    const bool allSettings = row == 2 || row == 9;  // Leaf Paper, Digital
    for (int s = 0; s < (allSettings ? 3 : 1); ++s) {
      SCOPED_TRACE("material row " + std::to_string(row) + ", " + settings[s].name);
      const float material = static_cast<float>(row + 2);
      Bloomvale tiled;
      SetParam(tiled, "Render_Scale", settings[s].renderScale);
      bool ran = false;
      const std::vector<RGBA> got =
          Render(tiled, material, 1.0f, true, kFrames, settings[s].format, &ran, kWide, kTall);
      ASSERT_TRUE(ran);
      EveryPieceBloomvale plain;
      SetParam(plain, "Render_Scale", settings[s].renderScale);
      const std::vector<RGBA> want =
          Render(plain, material, 1.0f, true, kFrames, settings[s].format, nullptr, kWide, kTall);
      // Only the contact shadow's far tail is left out: alpha below 1e-8,
      // which no 8-bit or half-float framebuffer can hold. A piece left out
      // where it draws would differ by more than 0.001.
      EXPECT_LE(LargestDifference(got, want), 1e-8f);
      // Pieces are in flight: the frame is not the effect's alone.
      EXPECT_GT(DifferingPixels(got, withoutDebris[s]), 10);
    }
  }
  programHolder.DeInitGL();
}

TEST_F(DebrisPipeline, AFailedBuildTurnsDebrisOffUntilGLIsInitialisedAgainAndSaysSoOnce) {
  const std::vector<RGBA> none = Render(0.0f, 1.0f, true, 6, HostTarget::Format::Float);
  Bloomvale effect;
  SetParam(effect, "Material", 4.0f);  // Leaf Paper
  SetParam(effect, "Debris", 1.0f);
  const FFGLViewportStruct viewport{0, 0, kW, kH};
  HostTarget target(kW, kH, HostTarget::Format::Float);
  auto renderFrames = [&](int frames) {
    bool anyDebris = false;
    for (int f = 0; f < frames; ++f) {
      const float x = 0.3f + 0.02f * static_cast<float>(std::max(f - 2, 0));
      InputTexture input(kW, kH, ShadedDisc(kW, kH, x, 0.45f, 0.3f, DiscEdge::Soft));
      draw_counter::Reset();
      EXPECT_EQ(RenderFrame(effect, target, input, 2.0 + f / 30.0), FF_SUCCESS);
      EXPECT_EQ(draw_counter::DrawsInto(target.Framebuffer()), 1) << "frame " << f;
      anyDebris = anyDebris || effect.LastFrame().debris;
    }
    return anyDebris;
  };
  auto debrisLines = [&] {
    int lines = 0;
    for (const std::string& line : Log()) lines += line.find("Debris is off") != std::string::npos;
    return lines;
  };
  {
    // The composite carries its shape as a define.
    BreakShadersWith broken("#define DEBRIS_SHAPE");
    const ExpectGLMessages compileErrors(GL_DEBUG_TYPE_ERROR, "compiling the broken debris shaders");
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    EXPECT_FALSE(renderFrames(6));
    // Without debris the frame is the one without a material.
    EXPECT_EQ(DifferingPixels(target.Read(), none), 0);
    EXPECT_EQ(debrisLines(), 1);
    effect.DeInitGL();
  }
  // A new GL initialisation builds again.
  ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  EXPECT_TRUE(renderFrames(3));
  EXPECT_EQ(debrisLines(), 1);
  effect.DeInitGL();
  Log().clear();  // the compile error was expected
}

TEST_F(DebrisPipeline, ValuesBeyondTheRangesKeepEveryFrameValid) {
  // Hosts send values beyond a parameter's range; NaN is refused and the
  // value before it stays.
  const struct {
    const char* what;
    std::vector<std::pair<const char*, float>> values;
  } cases[] = {
      {"huge amount, collision and ground", {{"Material", 4.0f}, {"Debris", 1e6f}, {"Collide", 1e6f}, {"Ground", 1e6f}}},
      {"negative collision and ground", {{"Material", 5.0f}, {"Debris", 1.0f}, {"Collide", -1e6f}, {"Ground", -1e6f}}},
      {"material beyond the list", {{"Material", 1e6f}, {"Debris", 1.0f}}},
      {"negative material", {{"Material", -1e6f}, {"Debris", 1.0f}}},
      {"huge flower size and grade", {{"Material", 7.0f}, {"Debris", 1.0f}, {"Flower_Size", 1e6f}, {"Grade", -1e6f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bloomvale effect;
    for (const auto& [name, value] : c.values) SetParam(effect, name, value);
    for (unsigned i = 0; i < effect.GetNumParams(); ++i) {
      const float before = effect.GetFloatParameter(i);
      EXPECT_NE(effect.SetFloatParameter(i, std::numeric_limits<float>::quiet_NaN()), FF_SUCCESS);
      EXPECT_EQ(effect.GetFloatParameter(i), before);
    }
    const FFGLViewportStruct viewport{0, 0, kW, kH};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    HostTarget target(kW, kH, HostTarget::Format::Float);
    for (int f = 0; f < 12; ++f) {
      const float x = 0.3f + 0.03f * static_cast<float>(std::max(f - 2, 0));
      InputTexture input(kW, kH, ShadedDisc(kW, kH, x, 0.45f, 0.3f, DiscEdge::Soft));
      ASSERT_EQ(RenderFrame(effect, target, input, 2.0 + f / 30.0), FF_SUCCESS);
      int invalid = 0;
      for (const RGBA& p : target.Read()) {
        const bool valid = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && p[3] >= 0.0f &&
                           p[3] <= 1.0f && std::min({p[0], p[1], p[2]}) >= 0.0f && std::max({p[0], p[1], p[2]}) <= p[3];
        invalid += !valid;
      }
      EXPECT_EQ(invalid, 0) << "frame " << f;
    }
    effect.DeInitGL();
  }
}

}  // namespace
