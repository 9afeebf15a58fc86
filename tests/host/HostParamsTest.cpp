// The parameter table as a host enumerates it, and parameter values as a
// host sets, reads and displays them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ExpectedParams.h"
#include "HostFixture.h"

namespace hosttest {
namespace {

// Asks the plugin for its parameter table and values through host calls and compares the answers
// with an expected table. ExpectGlobalTable holds the checks that need no instance, and three
// tests run it before Initialise, after it, and after Deinitialise. The remaining tests initialise
// the plugin, make at least one instance, then set, read or display values on it. In the raw calls
// a float travels as the bits of a 32-bit integer, so FloatBits and FloatFromBits convert at that
// boundary.
const std::vector<ExpectedParam>& kParams = BloomvaleParams();

// Everything about the table that is answered without an instance.
void ExpectGlobalTable(const fxhost::PluginLoader& plugin) {
  // The loop below runs over the expected table, so without this count extra parameters in the
  // plugin would go unnoticed.
  ASSERT_EQ(plugin.ParameterCount(), std::optional<FFUInt32>(24u));
  for (FFUInt32 i = 0; i < kParams.size(); ++i) {
    const ExpectedParam& want = kParams[i];
    SCOPED_TRACE("parameter " + std::to_string(i) + " " + want.name);
    EXPECT_EQ(plugin.ParameterName(i), want.name);
    EXPECT_EQ(plugin.ParameterType(i), want.type);

    const FFMixed def = plugin.CallUInt(FF_GET_PARAMETER_DEFAULT, i);
    // FF_FAIL has every bit set, which read as a float is a NaN, so no finite default can be
    // mistaken for it.
    EXPECT_NE(def.UIntValue, FF_FAIL);
    EXPECT_FLOAT_EQ(FloatFromBits(def.UIntValue), want.defaultValue) << "default (code 6) as float bits";

    const std::optional<fxhost::ParamRange> range = plugin.ParameterRange(i);
    ASSERT_TRUE(range.has_value()) << "get range (code 41) failed";
    EXPECT_FLOAT_EQ(range->min, want.min);
    EXPECT_FLOAT_EQ(range->max, want.max);

    if (want.type != kOption) continue;
    // Asserted before the element loop, so a wrong count ends the helper instead of asking for
    // elements that do not exist.
    ASSERT_EQ(plugin.ElementCount(i), want.elements.size());
    for (FFUInt32 e = 0; e < want.elements.size(); ++e) {
      EXPECT_EQ(plugin.ElementName(i, e), want.elements[e]) << "element " << e;
      const GetParameterElementValueStruct request{i, e};
      const FFMixed value = plugin.CallPointer(FF_GET_PARAMETER_ELEMENT_VALUE, &request);
      // An element's value is its own index as a float, compared as bits: element 2 must answer
      // with the bits of 2.0f, 0x40000000, not with the integer 2.
      EXPECT_EQ(value.UIntValue, FloatBits(static_cast<float>(e))) << "element " << e << " value";
    }
  }
}

using HostParams = HostGLTest;

// Initialise is not called here, so the table must not depend on anything it sets up.
TEST_F(HostParams, TableBeforeInitialise) { ExpectGlobalTable(plugin); }

TEST_F(HostParams, TableAfterInitialise) {
  ASSERT_TRUE(plugin.Initialise());
  ExpectGlobalTable(plugin);
}

// Names, ranges and elements must still be answered once Deinitialise has released the plugin's
// other state.
TEST_F(HostParams, TableAgainAfterDeinitialise) {
  ASSERT_TRUE(plugin.Initialise());
  ASSERT_TRUE(plugin.Deinitialise());
  ExpectGlobalTable(plugin);
}

TEST_F(HostParams, DisplayNamesOnAnInstance) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  for (FFUInt32 i = 0; i < kParams.size(); ++i) {
    const std::optional<std::string> shown = plugin.DisplayName(instance, i);
    EXPECT_EQ(shown, kParams[i].displayName) << "parameter " << i << " (code 51)";
    // The EXPECT above does not stop the test on a failed call, so the optional is tested before
    // it is read.
    if (shown) {
      EXPECT_EQ(shown->find('_'), std::string::npos) << *shown;
    }
  }
}

// Code 51 writes at most maxToWrite characters into the host's buffer.
TEST_F(HostParams, DisplayNameRespectsTheHostBufferSize) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  const FFUInt32 index = static_cast<FFUInt32>(ParamIndex("Flower_Density"));  // "Flower Density", 14
  // The name has 14 characters. Sizes 1, 2 and 6 cut it short, 14 holds the letters without a
  // terminating zero, 15 is the first size that holds both, and 64 leaves room to spare.
  for (FFUInt32 size : {1u, 2u, 6u, 14u, 15u, 64u}) {
    SCOPED_TRACE("maxToWrite " + std::to_string(size));
    // Sixteen marker bytes follow the part the plugin may write, so an overrun lands in memory the
    // test owns and shows as a changed '#'.
    std::vector<char> buffer(size + 16, '#');
    GetStringStruct request{};
    request.parameterNumber = index;
    request.stringBuffer.address = buffer.data();
    request.stringBuffer.maxToWrite = size;
    EXPECT_EQ(plugin.CallPointer(FF_GET_PARAMETER_DISPLAY_NAME, &request, instance).UIntValue, FF_SUCCESS);
    for (size_t at = size; at < buffer.size(); ++at)
      ASSERT_EQ(buffer[at], '#') << "byte " << at << " written past maxToWrite";
    // Built from an explicit length because a full buffer may hold no terminating zero. In that
    // case find returns npos and substr keeps all the characters.
    const std::string written(buffer.data(), size);
    const std::string text = written.substr(0, written.find('\0'));
    EXPECT_EQ(std::string("Flower Density").compare(0, text.size(), text), 0)
        << "'" << text << "' is not a prefix of the display name";
    // At 14 either 13 letters and a zero or all 14 letters are accepted; from 15 on the whole name
    // is required.
    if (size > 14) {
      EXPECT_EQ(text, "Flower Density");
    }
  }
}

TEST_F(HostParams, NewInstanceStartsAtTheDefaults) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  for (FFUInt32 i = 0; i < kParams.size(); ++i) {
    const FFMixed value = plugin.CallUInt(FF_GET_PARAMETER, i, instance);
    EXPECT_NE(value.UIntValue, FF_FAIL);
    EXPECT_FLOAT_EQ(FloatFromBits(value.UIntValue), kParams[i].defaultValue) << kParams[i].name;
  }
}

// Values cross in the parameter's own units and are stored exactly,
// without clamping to the range.
TEST_F(HostParams, SetValuesReadBackExactly) {
  struct Case {
    const char* name;
    float value;
  };
  // Some values lie outside their range on purpose, such as -3.25 for Wind, whose minimum is -1.
  // Parameters listed twice are set again on the same instance, so a later value must replace the
  // earlier one.
  const Case cases[] = {
      {"Flower_Size", 0.1234567f}, {"Flower_Size", 0.015f}, {"Spin", 3.0f},
      {"Spin", 5.5f},              {"Wind", -1.0f},         {"Wind", -3.25f},
      {"Inertia", 1.75f},          {"Motion_Decay", 0.99f}, {"Luma_Key", 0.0f},
      {"Palette", 4.0f},           {"Material", 11.0f},     {"Render_Scale", 3.0f},
      {"Grade", -0.0f},            {"Debris", 1e-30f},
  };
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  for (const Case& c : cases) {
    const FFUInt32 index = static_cast<FFUInt32>(ParamIndex(c.name));
    EXPECT_TRUE(plugin.SetParameter(instance, index, c.value)) << c.name << " = " << c.value;
    const FFMixed got = plugin.CallUInt(FF_GET_PARAMETER, index, instance);
    // Compared as bits because -0.0f equals 0.0f as a float; only the sign bit shows whether Grade
    // kept its -0.0f.
    EXPECT_EQ(got.UIntValue, FloatBits(c.value)) << c.name << " = " << c.value << " read back as "
                                                 << FloatFromBits(got.UIntValue);
  }
}

// Non-finite values are refused and the previous value stays.
TEST_F(HostParams, NonFiniteValuesAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Kept as integers because passing a signalling NaN around as a float may turn it into a quiet
  // one.
  const FFUInt32 nonFinite[] = {FloatBits(nan), FloatBits(-nan), FloatBits(inf), FloatBits(-inf),
                                0x7F800001u /* signalling NaN */};
  const char* names[] = {"Flower_Size", "Wind", "Palette", "Material"};
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  for (const char* name : names) {
    const FFUInt32 index = static_cast<FFUInt32>(ParamIndex(name));
    // Both are finite and exact in binary, so the comparison after each refusal can be exact. For
    // an option, 1 is also a valid element index.
    const float previous = kParams[index].type == kOption ? 1.0f : 0.125f;
    ASSERT_TRUE(plugin.SetParameter(instance, index, previous)) << name;
    for (FFUInt32 bits : nonFinite) {
      // The request is filled by hand so that the chosen bits reach the plugin without passing
      // through a float argument.
      SetParameterStruct request{};
      request.ParameterNumber = index;
      request.NewParameterValue = FFMixedUInt(bits);
      const FFMixed result = plugin.CallPointer(FF_SET_PARAMETER, &request, instance);
      EXPECT_EQ(Bits(result), kFailBits) << name << " set to bits 0x" << std::hex << bits;
      EXPECT_EQ(plugin.GetParameter(instance, index), previous)
          << name << " changed by the refused bits 0x" << std::hex << bits;
    }
  }
}

// Code 7 of an option shows the chosen element's name.
TEST_F(HostParams, OptionDisplayShowsTheElementName) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  for (FFUInt32 i = 0; i < kParams.size(); ++i) {
    const ExpectedParam& param = kParams[i];
    if (param.type != kOption) continue;
    // Must come before the loop below, which changes the value. The default of an option doubles
    // as the index of its element.
    EXPECT_EQ(plugin.ParameterDisplay(instance, i), param.elements[static_cast<size_t>(param.defaultValue)])
        << param.name << " at its default";
    for (size_t e = 0; e < param.elements.size(); ++e) {
      ASSERT_TRUE(plugin.SetParameter(instance, i, static_cast<float>(e)));
      EXPECT_EQ(plugin.ParameterDisplay(instance, i), param.elements[e]) << param.name << " = " << e;
    }
  }
}

// Code 7 of a range shows its value as text of at most 16 characters.
TEST_F(HostParams, RangeDisplayShowsTheValue) {
  struct Case {
    const char* name;
    float value;
  };
  const Case cases[] = {{"Flower_Size", 0.034f}, {"Spin", 2.5f}, {"Wind", -0.75f},
                        {"Inertia", 2.0f},       {"Volume_3D", 0.0f}, {"Luma_Key", 0.12f}};
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  for (const Case& c : cases) {
    const FFUInt32 index = static_cast<FFUInt32>(ParamIndex(c.name));
    ASSERT_TRUE(plugin.SetParameter(instance, index, c.value));
    const std::optional<std::string> shown = plugin.ParameterDisplay(instance, index);
    ASSERT_TRUE(shown.has_value()) << c.name << ": code 7 failed";
    EXPECT_LE(shown->size(), 16u) << '"' << *shown << '"';
    char* end = nullptr;
    const double parsed = std::strtod(shown->c_str(), &end);
    // strtod leaves end at the start of the text when it finds no number. Text after the number is
    // allowed.
    EXPECT_NE(end, shown->c_str()) << c.name << " shown as \"" << *shown << "\", not a number";
    // Leaves room for rounding to two decimals, which is off by at most 0.005: 0.034 shown as
    // "0.03" differs by 0.004 and passes, while "0.0" would fail.
    EXPECT_NEAR(parsed, c.value, 0.0051) << c.name << " shown as \"" << *shown << '"';
  }
}

// The display text lives in a per-instance buffer: asking another instance
// does not overwrite the text the host is still holding.
TEST_F(HostParams, DisplayTextIsPerInstance) {
  ASSERT_TRUE(plugin.Initialise());
  void* first = Instantiate();
  void* second = Instantiate();
  ASSERT_TRUE(first && second);
  const FFUInt32 palette = static_cast<FFUInt32>(ParamIndex("Palette"));
  ASSERT_TRUE(plugin.SetParameter(first, palette, 2.0f));   // Ice
  ASSERT_TRUE(plugin.SetParameter(second, palette, 3.0f));  // Violet
  // The raw call keeps the plugin's own pointer, so the last check reads the buffer itself and not
  // a copy made earlier.
  const FFMixed held = plugin.CallUInt(FF_GET_PARAMETER_DISPLAY, palette, first);
  ASSERT_FALSE(fxhost::IsFailedPointer(held));
  EXPECT_EQ(plugin.ParameterDisplay(second, palette), "Violet");
  // Read only after the second instance has been asked: with one buffer shared between instances,
  // this would now say "Violet".
  EXPECT_STREQ(static_cast<const char*>(held.PointerValue), "Ice");
}

}  // namespace
}  // namespace hosttest
