// The host log: silent while everything works, and a compile failure of a
// (deliberately broken) effect reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "HostFixture.h"

namespace hosttest {
namespace {

// Drives a plugin through its host calls and checks what reaches the log collector: nothing over a
// whole instance lifetime, a shader error line when the effect fails to compile, and nothing while
// no callback is set. Each test initialises the plugin before its other calls and reads the
// collector afterwards. This helper puts each collected line on its own indented row for the
// failure text.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

using HostLog = HostGLTest;

TEST_F(HostLog, SilentThroughAnInstanceLifetime) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate(1280, 720);
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(plugin.SetParameter(instance, 0, 2.0f));
  EXPECT_TRUE(plugin.SetTime(instance, 0.5));
  EXPECT_TRUE(plugin.Resize(instance, FFGLViewportStruct{0, 0, 640, 360}));
  EXPECT_TRUE(Deinstantiate(instance));
  EXPECT_TRUE(plugin.Deinitialise());
  const std::vector<std::string> lines = fxhost::LogCollector::Take();
  EXPECT_TRUE(lines.empty()) << "the plugin logged:" << Joined(lines);
}

#ifdef BROKEN_EFFECT_PLUGIN_PATH
class HostBrokenLog : public HostGLTest {
 protected:
  std::string PluginPath() const override { return BROKEN_EFFECT_PLUGIN_PATH; }

  // Instantiates the broken effect: the compiler reports its errors as the
  // debug output's messages.
  FFMixed InstantiateBroken() {
    const ExpectGLMessages errors(GL_DEBUG_TYPE_ERROR,
                                  "compiling the broken effect (two main functions, an undeclared name)");
    const FFGLViewportStruct viewport{0, 0, 640, 360};
    return plugin.CallPointer(FF_INSTANTIATE_GL, &viewport);
  }
};

TEST_F(HostBrokenLog, CompileFailureReachesTheHostLog) {
  ASSERT_TRUE(plugin.Initialise());
  const fxhost::GLState before = fxhost::GLState::Capture();
  const FFMixed result = InstantiateBroken();
  EXPECT_EQ(Bits(result), kFailBits);
  EXPECT_TRUE(SameGLState(before, fxhost::GLState::Capture()));

  const std::vector<std::string> lines = fxhost::LogCollector::Take();
  const auto found = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Fragment Shader error: ", 0) == 0;
  });
  ASSERT_NE(found, lines.end()) << "no line starting with \"Fragment Shader error: \" in:" << Joined(lines);
  // The driver's line numbers name the effect's own file and the wrapper
  // (where the second main is): line 3 of the effect reads i_uv, which the
  // assembly renamed to the wrapper's fxUV; none is left as the driver wrote it.
  EXPECT_NE(found->find("broken_effect.glsl:3: "), std::string::npos) << *found;
  EXPECT_NE(found->find("main_wrapper.glsl:"), std::string::npos) << *found;
  EXPECT_FALSE(std::regex_search(*found, std::regex(R"((^|\s)0:\d+\(\d+\):)"))) << *found;
}

TEST_F(HostBrokenLog, WithoutCallbackTheMessageIsDropped) {
  ASSERT_TRUE(plugin.Initialise());
  ASSERT_TRUE(plugin.SetLogCallback(nullptr));
  EXPECT_EQ(Bits(InstantiateBroken()), kFailBits);
  EXPECT_TRUE(fxhost::LogCollector::Messages().empty());
  // Every later attempt fails the same way, and the plugin still answers queries.
  ASSERT_TRUE(plugin.SetLogCallback(&fxhost::LogCollector::Callback));
  EXPECT_EQ(Bits(InstantiateBroken()), kFailBits);
  EXPECT_FALSE(fxhost::LogCollector::Messages().empty());
  EXPECT_TRUE(plugin.ParameterCount().has_value());
}
#endif

}  // namespace
}  // namespace hosttest
