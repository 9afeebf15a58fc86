// Several instances at once: independent values, different sizes, different
// GL contexts, and a silent host log throughout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectedParams.h"
#include "HostFixture.h"

namespace hosttest {
namespace {

const std::vector<ExpectedParam>& kParams = BloomvaleParams();

void ExpectDefaults(const fxhost::PluginLoader& plugin, void* instance, int except = -1) {
  for (FFUInt32 i = 0; i < kParams.size(); ++i) {
    if (static_cast<int>(i) == except) continue;
    EXPECT_FLOAT_EQ(plugin.GetParameter(instance, i).value_or(-99.0f), kParams[i].defaultValue)
        << kParams[i].name;
  }
}

using HostInstances = HostGLTest;

TEST_F(HostInstances, ValuesStayIndependent) {
  ASSERT_TRUE(plugin.Initialise());
  void* first = Instantiate(640, 360);
  void* second = Instantiate(640, 360);
  ASSERT_TRUE(first && second);
  ASSERT_NE(first, second);

  // Every parameter of the first instance changed: the second keeps every default.
  for (FFUInt32 i = 0; i < kParams.size(); ++i) {
    const float changed = kParams[i].type == kOption ? kParams[i].max : kParams[i].defaultValue + 0.5f;
    ASSERT_TRUE(plugin.SetParameter(first, i, changed)) << kParams[i].name;
  }
  {
    SCOPED_TRACE("second instance after changing the first");
    ExpectDefaults(plugin, second);
  }
  // And the other way round.
  const FFUInt32 wind = static_cast<FFUInt32>(ParamIndex("Wind"));
  ASSERT_TRUE(plugin.SetParameter(second, wind, -0.5f));
  EXPECT_EQ(plugin.GetParameter(first, wind), kParams[wind].defaultValue + 0.5f);

  // A third instance made now starts at the defaults, not at anyone's values.
  void* third = Instantiate(640, 360);
  ASSERT_NE(third, nullptr);
  {
    SCOPED_TRACE("new instance");
    ExpectDefaults(plugin, third);
  }
  // Removing one leaves the others working.
  EXPECT_TRUE(Deinstantiate(first));
  EXPECT_EQ(plugin.GetParameter(second, wind), -0.5f);
  EXPECT_EQ(plugin.DisplayName(second, wind), "Wind");
  EXPECT_TRUE(fxhost::LogCollector::Messages().empty());
}

TEST_F(HostInstances, DifferentSizesInOneContext) {
  ASSERT_TRUE(plugin.Initialise());
  struct Size {
    unsigned width, height;
  };
  const Size sizes[] = {{640, 360}, {1920, 1080}, {64, 64}, {360, 640}, {3840, 2160}, {1, 1}};
  std::vector<void*> made;
  for (const Size& size : sizes) {
    void* instance = Instantiate(size.width, size.height);
    EXPECT_NE(instance, nullptr) << size.width << "x" << size.height;
    if (instance) made.push_back(instance);
  }
  for (void* instance : made) EXPECT_TRUE(plugin.Resize(instance, FFGLViewportStruct{0, 0, 800, 450}));
  // Torn down in creation order, not the reverse.
  for (void* instance : made) EXPECT_TRUE(Deinstantiate(instance));
  EXPECT_TRUE(fxhost::LogCollector::Messages().empty());
}

TEST_F(HostInstances, InstancesInTwoContexts) {
  ASSERT_TRUE(plugin.Initialise());
  void* inFirst = Instantiate(640, 360);
  ASSERT_NE(inFirst, nullptr);

  std::string error;
  std::unique_ptr<fxhost::GLContext> other = fxhost::GLContext::Create(&error);
  ASSERT_TRUE(other) << error;
  ASSERT_TRUE(other->IsCurrent());
  void* inSecond = Instantiate(1280, 720);
  ASSERT_NE(inSecond, nullptr);
  ASSERT_TRUE(plugin.SetParameter(inSecond, 4, 2.0f));

  ASSERT_TRUE(context->MakeCurrent());
  EXPECT_FLOAT_EQ(plugin.GetParameter(inFirst, 4).value_or(-1.0f), 0.25f);
  EXPECT_TRUE(Deinstantiate(inFirst));

  ASSERT_TRUE(other->MakeCurrent());
  EXPECT_TRUE(Deinstantiate(inSecond));
  other.reset();

  // The first context still serves new instances after the second is gone.
  ASSERT_TRUE(context->MakeCurrent());
  EXPECT_NE(Instantiate(320, 180), nullptr);
  EXPECT_TRUE(fxhost::LogCollector::Messages().empty());
}

TEST_F(HostInstances, RepeatedCreateAndDelete) {
  ASSERT_TRUE(plugin.Initialise());
  for (int round = 0; round < 8; ++round) {
    void* instance = Instantiate(480 + 16 * static_cast<unsigned>(round), 270);
    ASSERT_NE(instance, nullptr) << "round " << round;
    ASSERT_TRUE(Deinstantiate(instance)) << "round " << round;
  }
  EXPECT_TRUE(fxhost::LogCollector::Messages().empty());
}

}  // namespace
}  // namespace hosttest
