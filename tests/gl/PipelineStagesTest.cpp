// The frame runs its stages in the order of the one list of them.
#include <string>
#include <vector>

#include "FieldTestSupport.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "effects/bloomvale/Bloomvale.h"
#include "framework/FrameStages.h"

namespace {

using field_test::SetParam;

// Joins the names of the stages a frame entered with single spaces, so a failed comparison prints
// both orders as readable text. The ids index kList directly, so a stage's id must equal its
// position in the list.
std::string Names(const frame_stages::Sequence& sequence) {
  std::string names;
  for (int i = 0; i < sequence.count; ++i) names += std::string(i ? " " : "") + frame_stages::kList[sequence.ids[i]].name;
  return names;
}

// The list's stages in order, the person stage only when it ran.
std::string Expected(bool person) {
  std::string names;
  for (const frame_stages::Info& stage : frame_stages::kList) {
    if (stage.id == frame_stages::kPerson && !person) continue;
    // The separator depends on whether names is still empty, not on a loop index, so the text
    // keeps the form Names() builds whichever stage is skipped.
    names += std::string(names.empty() ? "" : " ") + stage.name;
  }
  return names;
}

class PipelineStages : public GLTest {};

TEST_F(PipelineStages, FramesEnterTheStagesInTheListsOrder) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, float>> settings;
    bool person;
  };
  const Case cases[] = {
      {"defaults", {}, false},
      {"person mask", {{"Mask_Source", 2}}, true},
      {"person mask under Full Frame (no person stage)", {{"Mask_Source", 2}, {"Scope", 0}}, false},
      {"half scale: the blit", {{"Render_Scale", 3}}, false},
      {"debris", {{"Material", 1}, {"Debris", 0.8f}}, false},
      {"reveal and inertia", {{"Motion_Mode", 1}, {"Inertia", 2}}, false},
  };
  for (const Case& c : cases) {
    const FFGLViewportStruct viewport{0, 0, 64, 36};
    // A new instance for each case keeps one case's settings out of the next.
    Bloomvale effect;
    for (const auto& [name, value] : c.settings) SetParam(effect, name, value);
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS) << c.what;
    HostTarget target(64, 36);
    InputTexture input(64, 36, std::vector<RGBA>(64 * 36, RGBA{0.3f, 0.5f, 0.2f, 1.0f}));
    // The second frame runs on whatever the first left in the instance and must still enter the
    // same stages.
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_EQ(RenderFrame(effect, target, input, frame / 60.0), FF_SUCCESS) << c.what;
      EXPECT_EQ(effect.LastFrame().person, c.person) << c.what;
      // Expected() takes the case's own flag, not the one the frame reported, so the two checks
      // stay independent.
      EXPECT_EQ(Names(effect.LastFrame().stages), Expected(c.person)) << c.what;
    }
    effect.DeInitGL();
  }
}

}  // namespace
