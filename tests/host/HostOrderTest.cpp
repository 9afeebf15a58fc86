// Hosts differ in the order of their calls: queries before initialise,
// instantiation without initialise, deinitialise while an instance lives.
#include <gtest/gtest.h>

#include "ExpectedParams.h"
#include "HostFixture.h"

namespace hosttest {
namespace {

// Queries answer before initialise: the prototype is made on first need.
using HostOrder = HostGLTest;

TEST_F(HostOrder, QueriesAnswerBeforeInitialise) {
  EXPECT_EQ(plugin.ParameterCount(), std::optional<FFUInt32>(24u));
  EXPECT_EQ(plugin.ParameterName(23), "Render_Scale");
  EXPECT_EQ(plugin.ParameterType(17), FFUInt32{FF_TYPE_OPTION});
  EXPECT_EQ(plugin.ElementName(17, 11), "Digital");
  EXPECT_EQ(plugin.Capability(FF_CAP_SET_TIME), 1u);
  const std::optional<fxhost::ParamRange> range = plugin.ParameterRange(8);
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->min, -1.0f);
  EXPECT_EQ(range->max, 1.0f);
}

TEST_F(HostOrder, InstantiateWithoutInitialise) {
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  EXPECT_FLOAT_EQ(plugin.GetParameter(instance, 22).value_or(-1.0f), 0.12f);
  EXPECT_EQ(plugin.DisplayName(instance, 22), "Luma Key");
}

// A host that deinitialises before it deinstantiates: the instance stays
// usable and can still be deleted.
TEST_F(HostOrder, InstanceOutlivesDeinitialise) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  const FFUInt32 spin = static_cast<FFUInt32>(ParamIndex("Spin"));
  ASSERT_TRUE(plugin.SetParameter(instance, spin, 2.0f));

  EXPECT_EQ(Bits(plugin.CallUInt(FF_DEINITIALISE, 0)), FF_SUCCESS);

  EXPECT_EQ(plugin.GetParameter(instance, spin), 2.0f);
  EXPECT_TRUE(plugin.SetParameter(instance, spin, 1.5f));
  EXPECT_EQ(plugin.GetParameter(instance, spin), 1.5f);
  EXPECT_TRUE(plugin.SetParameter(instance, 0, 3.0f));
  EXPECT_EQ(plugin.ParameterDisplay(instance, 0), "Violet");
  EXPECT_EQ(plugin.DisplayName(instance, spin), "Spin");
  EXPECT_TRUE(plugin.SetTime(instance, 2.0));
  EXPECT_TRUE(plugin.SetBeatInfo(instance, 128.0f, 0.5f));
  EXPECT_TRUE(plugin.Resize(instance, FFGLViewportStruct{0, 0, 800, 600}));
  EXPECT_EQ(Bits(plugin.CallUInt(FF_GET_INPUT_STATUS, 0, instance)), 1u);
  // Global queries still answer (the prototype comes back on need).
  EXPECT_EQ(plugin.ParameterName(spin), "Spin");

  EXPECT_TRUE(Deinstantiate(instance));

  // And the plugin starts over cleanly.
  ASSERT_TRUE(plugin.Initialise());
  void* again = Instantiate();
  ASSERT_NE(again, nullptr);
  EXPECT_FLOAT_EQ(plugin.GetParameter(again, spin).value_or(-1.0f), 0.25f);
  EXPECT_TRUE(fxhost::LogCollector::Messages().empty());
}

}  // namespace
}  // namespace hosttest
