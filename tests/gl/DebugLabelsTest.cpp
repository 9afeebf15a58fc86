// Frame captures a debugger can read: every GL object the plugin makes has a
// label, and every stage of a frame is a debug group named as in the list of
// stages, with the passes' groups inside.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "FieldTestSupport.h"
#include "GLAllocationCounter.h"
#include "GLTestSupport.h"
#include "InstanceHarness.h"
#include "TestEffects.h"
#include "diagnostics/PassTiming.h"
#include "diagnostics/PerformanceLog.h"
#include "effects/bloomvale/Bloomvale.h"
#include "framework/FrameStages.h"
#include "kit/ffglex/DebugLabels.h"

namespace {

using field_test::SetParam;
namespace labels = ffglex::debug_labels;

const char* KindName(GLenum identifier) {
  switch (identifier) {
    case GL_TEXTURE: return "texture";
    case GL_FRAMEBUFFER: return "framebuffer";
    case GL_RENDERBUFFER: return "renderbuffer";
    case GL_BUFFER: return "buffer";
    case GL_VERTEX_ARRAY: return "vertex array";
    case GL_QUERY: return "query";
    case GL_PROGRAM: return "program";
    case GL_SHADER: return "shader";
  }
  return "object";
}

// The names made since counting started that still name an object and have no label.
std::vector<std::string> Unlabelled() {
  std::vector<std::string> found;
  // A name deleted in the meantime is passed over: it has no object left that could carry a label.
  for (const gl_allocations::MadeName& made : gl_allocations::Made())
    if (gl_allocations::Alive(made) && labels::LabelOf(made.identifier, made.name).empty())
      found.push_back(std::string(KindName(made.identifier)) + " " + std::to_string(made.name));
  return found;
}

// Gives the items separated by ", " and an empty string for an empty list. The tests compare these
// strings instead of counts, so that a failure prints the offending names, such as "texture 3,
// buffer 5".
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

class DebugLabels : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // A skip in SetUp keeps the test body from running, so the tests below may use the debug entry
    // points without asking again.
    if (!labels::Available()) GTEST_SKIP() << "the context has no GL_KHR_debug";
  }
};

TEST_F(DebugLabels, EveryObjectAliveAfterFramesHasALabel) {
  const std::filesystem::path logFolder = std::filesystem::temp_directory_path() / "bloomvale-labels-log";
  std::filesystem::create_directories(logFolder);
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, float>> settings;
    int frames;
    bool timing = false, performanceLog = false;
  };
  // Each row drives the effect into another set of GL objects. The two flags default to false, so
  // only the last row has to spell them out.
  const Case cases[] = {
      {"defaults", {}, 3},
      {"person mask, until its network is ready", {{"Mask_Source", 2}}, 120},
      {"Gas Fire debris at half scale", {{"Material", 7}, {"Debris", 1}, {"Render_Scale", 3}}, 6},
      {"reveal, inertia, Full Frame", {{"Motion_Mode", 1}, {"Inertia", 2}, {"Scope", 0}}, 4},
      {"pass timing and the performance log", {}, 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.timing) pass_timing::EnableForTesting(true);
    if (c.performanceLog) {
      // The variable is set before the reset, so that the process state built afresh afterwards
      // finds it; the end of the case unsets it and resets in the same order.
      setenv("FX_PERF", "1", 1);
      perf_log::testing::ResetProcessState();
      perf_log::testing::SetMakerFolders({logFolder.string() + "/"});
    }
    {
      // Target and input are made before counting starts. Made after it, their unlabelled names
      // would count as the plugin's.
      HostTarget target(96, 54);  // the host's, not the plugin's
      InputTexture input(96, 54, std::vector<RGBA>(96 * 54, RGBA{0.3f, 0.5f, 0.2f, 1.0f}));
      gl_allocations::Start();
      const FFGLViewportStruct viewport{0, 0, 96, 54};
      Bloomvale effect;
      for (const auto& [name, value] : c.settings) SetParam(effect, name, value);
      ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
      for (int frame = 0; frame < c.frames; ++frame)
        ASSERT_EQ(RenderFrame(effect, target, input, frame / 30.0), FF_SUCCESS);
      // Without this check a counter that recorded nothing would leave the list of unlabelled
      // objects empty and let the case pass.
      EXPECT_FALSE(gl_allocations::Made().empty());
      // Checked while the effect is still initialised, since only names that still stand for an
      // object are looked at.
      EXPECT_EQ(Joined(Unlabelled()), "");
      effect.DeInitGL();
    }
    // Counting ends after the block, when effect, input and target have been destroyed.
    gl_allocations::Stop();
    // The switches are process-wide, so they are put back for whatever runs next.
    if (c.timing) pass_timing::EnableForTesting(false);
    if (c.performanceLog) {
      unsetenv("FX_PERF");
      perf_log::testing::ResetProcessState();
    }
  }
  std::filesystem::remove_all(logFolder);
}

// What a debugger's view of a frame is made of: the pushed groups, in order.
struct PushedGroups {
  std::vector<std::string> names;
  static void GLAPIENTRY Receive(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                                 const void* self) {
    // Everything else is dropped, pop messages included, because enabling one type of message does
    // not turn the others off.
    if (type != GL_DEBUG_TYPE_PUSH_GROUP) return;
    // GL hands the user pointer back as const; the object behind it is the test's own non-const
    // local, so writing through it is allowed.
    auto* groups = const_cast<PushedGroups*>(static_cast<const PushedGroups*>(self));
    // The text is copied because GL's pointer is good only during the call. A negative length is
    // taken to mean a null-terminated message.
    groups->names.emplace_back(message, length < 0 ? std::char_traits<char>::length(message) : size_t(length));
  }
};

TEST_F(DebugLabels, AFrameIsTheStageListsGroupsInOrderWithThePassesInside) {
  const FFGLViewportStruct viewport{0, 0, 96, 54};
  Bloomvale effect;
  // 1 is "Auto", which gives the debris stage a material to draw.
  SetParam(effect, "Material", 1);
  ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
  HostTarget target(96, 54);
  InputTexture input(96, 54, std::vector<RGBA>(96 * 54, RGBA{0.3f, 0.5f, 0.2f, 1.0f}));
  ASSERT_EQ(RenderFrame(effect, target, input, 0.0), FF_SUCCESS);  // resources made

  PushedGroups groups;
  // Installed after the first frame, so that only the second frame's groups are recorded.
  glDebugMessageCallback(PushedGroups::Receive, &groups);
  glDebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PUSH_GROUP, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  glEnable(GL_DEBUG_OUTPUT);
  // Synchronous output calls Receive on this thread, inside the GL call that pushed the group.
  // That keeps the names in push order, needs no lock and leaves the list complete when the frame
  // returns.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  ASSERT_EQ(RenderFrame(effect, target, input, 1.0 / 30.0), FF_SUCCESS);
  glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDisable(GL_DEBUG_OUTPUT);
  // GL holds a pointer to the local `groups`, so the callback is removed while that is still
  // alive.
  glDebugMessageCallback(nullptr, nullptr);

  // The stages' groups, in the list's order (the person stage does not run here).
  std::vector<std::string> stages, expected;
  for (const frame_stages::Info& stage : frame_stages::kList) {
    if (stage.id != frame_stages::kPerson) expected.push_back(stage.name);
  }
  size_t passGroups = 0;
  // A group counts as a stage if its name equals one in the list, and as a pass otherwise.
  for (const std::string& name : groups.names) {
    bool isStage = false;
    for (const frame_stages::Info& stage : frame_stages::kList) isStage = isStage || name == stage.name;
    if (isStage)
      stages.push_back(name);
    else
      ++passGroups;
  }
  // Comparing the joined names catches a missing, repeated or misplaced stage alike: with stages
  // A, B and C, pushing B twice gives "A, B, B, C".
  EXPECT_EQ(Joined(stages), Joined(expected));
  EXPECT_GT(passGroups, 10u) << Joined(groups.names);
  effect.DeInitGL();
}

}  // namespace
