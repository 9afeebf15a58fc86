// Debris in the frame pipeline: when it runs, that it draws once into the host
// framebuffer, that it leaves the picture alone without live pieces, and that
// "Auto" is Bloomvale's Leaf Paper.
#include <memory>
#include <string>
#include <vector>

#include "DrawCounter.h"
#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "effects/bloomvale/Bloomvale.h"

namespace {

using field_test::SetParam;

constexpr int kW = 160, kH = 90;

class DebrisPipeline : public HostClockGLTest {
 protected:
  // `frames` frames of a disc that moves right from frame 2 on (or stands),
  // with "Material" and "Debris" as given; the last frame, and whether each
  // frame ran debris with exactly one draw into the host framebuffer.
  std::vector<RGBA> Render(float material, float amount, bool moving, int frames, HostTarget::Format format,
                           bool* debrisEveryFrame = nullptr) {
    Bloomvale effect;
    SetParam(effect, "Material", material);
    SetParam(effect, "Debris", amount);
    const FFGLViewportStruct viewport{0, 0, kW, kH};
    EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    HostTarget target(kW, kH, format);
    bool debris = true;
    for (int f = 0; f < frames; ++f) {
      const float x = moving ? 0.3f + 0.02f * static_cast<float>(std::max(f - 2, 0)) : 0.5f;
      InputTexture input(kW, kH, ShadedDisc(kW, kH, x, 0.45f, 0.3f, DiscEdge::Soft));
      draw_counter::Reset();
      EXPECT_EQ(RenderFrame(effect, target, input, 2.0 + f / 30.0), FF_SUCCESS);
      EXPECT_EQ(draw_counter::DrawsInto(target.Framebuffer()), 1) << "frame " << f;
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

}  // namespace
