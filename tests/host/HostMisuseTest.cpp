// Calls a careless or unusual host may make. Every one must fail cleanly:
// FF_FAIL in the low half, zero in the high half, no crash, and the live
// instance untouched.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "HostFixture.h"

namespace hosttest {
namespace {

// Valid records, so a case's one fault is the only thing wrong with the call.
struct Records {
  // Each test builds its own Records, so a case may change a field without affecting the others.
  FFGLViewportStruct viewport{0, 0, 320, 180};
  // The record carries a float as its bit pattern in an integer. 0.1 differs from the 0.05 that
  // the test gives the live instance for parameter 1, so a call that reached that instance by
  // mistake would show.
  SetParameterStruct setParam{1, FFMixedUInt(FloatBits(0.1f))};
  // The table has 24 parameters, numbered 0 to 23, so 24 is the first index past its end.
  SetParameterStruct setBadIndex{24, FFMixedUInt(FloatBits(0.1f))};
  // Parameter 0 and its element 1 are both in range; what is wrong in the cases that use this
  // record is the handle.
  SetParameterElementValueStruct setElement{0, 1, FFMixedUInt(FloatBits(1.0f))};
  double time = 1.0;
  SetBeatinfoStruct beat{120.0f, 0.5f};
  SetHostinfoStruct host{"fxhost", "1.0"};
  // No events and no array, which is consistent in itself: the count promises nothing that the
  // null pointer would have to supply.
  GetParamEventsStruct events{0, nullptr};
  // Zero input textures go with the null array in the same way.
  ProcessOpenGLStruct process{0, nullptr, 0};
  // The range is for the plugin to fill in; the index 24 is the fault.
  GetRangeStruct range{24, {0.0f, 0.0f}};
  GetParameterElementNameStruct elementName{0, 0};
  GetParameterElementValueStruct elementValue{0, 0};
  // Declared ahead of the string records, whose initialisers take its address. Those records point
  // into this very object, so a copy of Records would still refer to the buffer of the original.
  char text[64] = {};
  GetStringStruct displayName{0, {text, sizeof text}};
  // Claims 16 bytes of room but has no buffer, so a check of the size alone would let it through.
  GetStringStruct displayNameNoBuffer{0, {nullptr, 16}};
  // The opposite fault: a real buffer with a size of 0, which leaves no room even for the
  // terminating zero.
  GetStringStruct groupNoRoom{0, {text, 0}};
};

// Which instance handle goes with the call. Null is the ordinary choice for calls that concern the
// plugin as a whole and the fault itself for calls that need an instance; Unknown and Stale are
// faults in either case.
enum class Handle { Null, Live, Unknown, Stale };

struct MisuseCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  FFUInt32 code;
  Handle handle;
  // Builds the argument when the test runs, from that test's own Records. A pointer stored in the
  // table instead would need records that live as long as the table.
  std::function<FFMixed(Records&)> input;
};

// gtest prints the case by its name.
void PrintTo(const MisuseCase& c, std::ostream* out) { *out << c.name; }

// For calls that take a plain number, such as a parameter index.
FFMixed Value(FFUInt32 v) { return FFMixedUInt(v); }
// For calls that take the address of a record; the record has to outlive the call.
FFMixed Pointer(const void* p) { return FFMixedPointer(p); }
// A null pointer where a record is expected, kept apart from Value(0), which is a valid index in
// many calls.
FFMixed Null() { return FFMixedPointer(nullptr); }

// Each entry breaks one thing and keeps the rest valid. The cases without an instance use an index
// or record that would be accepted with a live one, and the cases with a bad index use the handle
// that the call expects. Bad elements are chosen just past the end where possible: parameter 17
// has an element 11, so 12 is asked for. A new case needs the same care, or it may fail for
// another reason than its name says.
const MisuseCase kCases[] = {
    // Instance calls without an instance.
    {"NullInstanceParameterDisplay", FF_GET_PARAMETER_DISPLAY, Handle::Null, [](Records&) { return Value(0); }},
    {"NullInstanceSetParameter", FF_SET_PARAMETER, Handle::Null, [](Records& r) { return Pointer(&r.setParam); }},
    {"NullInstanceGetParameter", FF_GET_PARAMETER, Handle::Null, [](Records&) { return Value(1); }},
    {"NullInstanceInputStatus", FF_GET_INPUT_STATUS, Handle::Null, [](Records&) { return Value(0); }},
    {"NullInstanceProcess", FF_PROCESS_OPENGL, Handle::Null, [](Records& r) { return Pointer(&r.process); }},
    {"NullInstanceDeinstantiate", FF_DEINSTANTIATE_GL, Handle::Null, [](Records&) { return Value(0); }},
    {"NullInstanceSetTime", FF_SET_TIME, Handle::Null, [](Records& r) { return Pointer(&r.time); }},
    {"NullInstanceConnect", FF_CONNECT, Handle::Null, [](Records&) { return Value(0); }},
    {"NullInstanceDisconnect", FF_DISCONNECT, Handle::Null, [](Records&) { return Value(0); }},
    {"NullInstanceResize", FF_RESIZE, Handle::Null, [](Records& r) { return Pointer(&r.viewport); }},
    {"NullInstanceSetElementValue", FF_SET_PARAMETER_ELEMENT_VALUE, Handle::Null,
     [](Records& r) { return Pointer(&r.setElement); }},
    {"NullInstanceSetBeatInfo", FF_SET_BEAT_INFO, Handle::Null, [](Records& r) { return Pointer(&r.beat); }},
    {"NullInstanceSetHostInfo", FF_SET_HOST_INFO, Handle::Null, [](Records& r) { return Pointer(&r.host); }},
    {"NullInstanceSetSampleRate", FF_SET_SAMPLE_RATE, Handle::Null, [](Records&) { return Value(48000); }},
    {"NullInstanceParameterEvents", FF_GET_PARAMETER_EVENTS, Handle::Null,
     [](Records& r) { return Pointer(&r.events); }},
    {"NullInstanceEnableCapability", FF_ENABLE_PLUGIN_CAP, Handle::Null, [](Records&) { return Value(5); }},
    {"NullInstanceDisplayName", FF_GET_PARAMETER_DISPLAY_NAME, Handle::Null,
     [](Records& r) { return Pointer(&r.displayName); }},

    // A handle the plugin never gave out.
    {"UnknownInstanceParameterDisplay", FF_GET_PARAMETER_DISPLAY, Handle::Unknown, [](Records&) { return Value(0); }},
    {"UnknownInstanceSetParameter", FF_SET_PARAMETER, Handle::Unknown, [](Records& r) { return Pointer(&r.setParam); }},
    {"UnknownInstanceGetParameter", FF_GET_PARAMETER, Handle::Unknown, [](Records&) { return Value(1); }},
    {"UnknownInstanceInputStatus", FF_GET_INPUT_STATUS, Handle::Unknown, [](Records&) { return Value(0); }},
    {"UnknownInstanceProcess", FF_PROCESS_OPENGL, Handle::Unknown, [](Records& r) { return Pointer(&r.process); }},
    {"UnknownInstanceDeinstantiate", FF_DEINSTANTIATE_GL, Handle::Unknown, [](Records&) { return Value(0); }},
    {"UnknownInstanceSetTime", FF_SET_TIME, Handle::Unknown, [](Records& r) { return Pointer(&r.time); }},
    {"UnknownInstanceResize", FF_RESIZE, Handle::Unknown, [](Records& r) { return Pointer(&r.viewport); }},
    {"UnknownInstanceSetBeatInfo", FF_SET_BEAT_INFO, Handle::Unknown, [](Records& r) { return Pointer(&r.beat); }},
    {"UnknownInstanceEnableCapability", FF_ENABLE_PLUGIN_CAP, Handle::Unknown, [](Records&) { return Value(5); }},
    {"UnknownInstanceDisplayName", FF_GET_PARAMETER_DISPLAY_NAME, Handle::Unknown,
     [](Records& r) { return Pointer(&r.displayName); }},
    {"UnknownInstanceElementCount", FF_GET_NUM_PARAMETER_ELEMENTS, Handle::Unknown, [](Records&) { return Value(0); }},

    // The handle of an instance that was deinstantiated.
    {"StaleInstanceGetParameter", FF_GET_PARAMETER, Handle::Stale, [](Records&) { return Value(1); }},
    {"StaleInstanceSetParameter", FF_SET_PARAMETER, Handle::Stale, [](Records& r) { return Pointer(&r.setParam); }},
    {"StaleInstanceDisplayName", FF_GET_PARAMETER_DISPLAY_NAME, Handle::Stale,
     [](Records& r) { return Pointer(&r.displayName); }},
    {"StaleInstanceDeinstantiate", FF_DEINSTANTIATE_GL, Handle::Stale, [](Records&) { return Value(0); }},

    // Parameter indexes past the table (24 parameters).
    {"BadIndexName", FF_GET_PARAMETER_NAME, Handle::Null, [](Records&) { return Value(24); }},
    {"HugeIndexName", FF_GET_PARAMETER_NAME, Handle::Null, [](Records&) { return Value(0xFFFFFFFFu); }},
    {"BadIndexDefault", FF_GET_PARAMETER_DEFAULT, Handle::Null, [](Records&) { return Value(24); }},
    {"BadIndexType", FF_GET_PARAMETER_TYPE, Handle::Null, [](Records&) { return Value(24); }},
    {"BadIndexRange", FF_GET_RANGE, Handle::Null, [](Records& r) { return Pointer(&r.range); }},
    {"BadIndexElementCount", FF_GET_NUM_PARAMETER_ELEMENTS, Handle::Null, [](Records&) { return Value(24); }},
    {"BadIndexElementName", FF_GET_PARAMETER_ELEMENT_NAME, Handle::Null,
     [](Records& r) { r.elementName = {24, 0}; return Pointer(&r.elementName); }},
    {"BadElementName", FF_GET_PARAMETER_ELEMENT_NAME, Handle::Null,
     [](Records& r) { r.elementName = {0, 5}; return Pointer(&r.elementName); }},
    {"BadElementNameMaterial", FF_GET_PARAMETER_ELEMENT_NAME, Handle::Null,
     [](Records& r) { r.elementName = {17, 12}; return Pointer(&r.elementName); }},
    {"BadIndexElementValue", FF_GET_PARAMETER_ELEMENT_VALUE, Handle::Null,
     [](Records& r) { r.elementValue = {24, 0}; return Pointer(&r.elementValue); }},
    {"BadElementValue", FF_GET_PARAMETER_ELEMENT_VALUE, Handle::Null,
     [](Records& r) { r.elementValue = {0, 5}; return Pointer(&r.elementValue); }},
    {"HugeElementValue", FF_GET_PARAMETER_ELEMENT_VALUE, Handle::Null,
     [](Records& r) { r.elementValue = {17, 0xFFFFFFFFu}; return Pointer(&r.elementValue); }},
    {"BadIndexSetParameter", FF_SET_PARAMETER, Handle::Live, [](Records& r) { return Pointer(&r.setBadIndex); }},
    {"BadIndexGetParameter", FF_GET_PARAMETER, Handle::Live, [](Records&) { return Value(24); }},
    {"BadIndexParameterDisplay", FF_GET_PARAMETER_DISPLAY, Handle::Live, [](Records&) { return Value(24); }},
    {"BadIndexDisplayName", FF_GET_PARAMETER_DISPLAY_NAME, Handle::Live,
     [](Records& r) { r.displayName.parameterNumber = 24; return Pointer(&r.displayName); }},

    // Codes that do not exist, and the retired 1.x codes.
    {"UnknownCode99", 99, Handle::Null, [](Records&) { return Value(0); }},
    {"UnknownCode1000", 1000, Handle::Null, [](Records&) { return Value(0); }},
    {"UnknownCode24", 24, Handle::Null, [](Records&) { return Value(0); }},
    {"UnknownCodeMax", 0xFFFFFFFFu, Handle::Null, [](Records&) { return Value(0); }},
    {"UnknownCode99OnInstance", 99, Handle::Live, [](Records&) { return Value(0); }},
    {"UnknownCode52OnInstance", 52, Handle::Live, [](Records&) { return Value(0); }},
    {"RetiredCode1", 1, Handle::Null, [](Records&) { return Value(0); }},
    {"RetiredCode3", 3, Handle::Null, [](Records&) { return Value(0); }},
    {"RetiredCode11", 11, Handle::Null, [](Records&) { return Value(0); }},
    {"RetiredCode12", 12, Handle::Null, [](Records&) { return Value(0); }},
    {"RetiredCode14", 14, Handle::Null, [](Records&) { return Value(0); }},
    {"RetiredCode3OnInstance", 3, Handle::Live, [](Records&) { return Value(0); }},
    {"RetiredCode14OnInstance", 14, Handle::Live, [](Records&) { return Value(0); }},

    // Null records.
    {"InstantiateNullViewport", FF_INSTANTIATE_GL, Handle::Null, [](Records&) { return Null(); }},
    {"ProcessNullRecord", FF_PROCESS_OPENGL, Handle::Live, [](Records&) { return Null(); }},
    {"SetTimeNullTime", FF_SET_TIME, Handle::Live, [](Records&) { return Null(); }},
    {"SetParameterNullRecord", FF_SET_PARAMETER, Handle::Live, [](Records&) { return Null(); }},
    {"ResizeNullViewport", FF_RESIZE, Handle::Live, [](Records&) { return Null(); }},
    {"SetBeatInfoNullRecord", FF_SET_BEAT_INFO, Handle::Live, [](Records&) { return Null(); }},
    {"SetHostInfoNullRecord", FF_SET_HOST_INFO, Handle::Live, [](Records&) { return Null(); }},
    {"SetElementValueNullRecord", FF_SET_PARAMETER_ELEMENT_VALUE, Handle::Live, [](Records&) { return Null(); }},
    {"ParameterEventsNullRecord", FF_GET_PARAMETER_EVENTS, Handle::Live, [](Records&) { return Null(); }},
    {"DisplayNameNullRecord", FF_GET_PARAMETER_DISPLAY_NAME, Handle::Live, [](Records&) { return Null(); }},
    {"DisplayNameNullBuffer", FF_GET_PARAMETER_DISPLAY_NAME, Handle::Live,
     [](Records& r) { return Pointer(&r.displayNameNoBuffer); }},
    {"RangeNullRecord", FF_GET_RANGE, Handle::Null, [](Records&) { return Null(); }},
    {"ElementNameNullRecord", FF_GET_PARAMETER_ELEMENT_NAME, Handle::Null, [](Records&) { return Null(); }},
    {"ElementValueNullRecord", FF_GET_PARAMETER_ELEMENT_VALUE, Handle::Null, [](Records&) { return Null(); }},
    {"GroupNullRecord", FF_GET_PARAMETER_GROUP, Handle::Null, [](Records&) { return Null(); }},
    {"GroupNoRoom", FF_GET_PARAMETER_GROUP, Handle::Null, [](Records& r) { return Pointer(&r.groupNoRoom); }},
};

// Joins the fixture that supplies the plugin and its instances with the case as parameter. gtest
// makes a new fixture object for each case, so nothing carries over through its members.
class HostMisuse : public HostGLTest, public ::testing::WithParamInterface<MisuseCase> {};

// Something that looks like memory but was never an instance.
alignas(64) unsigned char gNotAnInstance[4096] = {};

TEST_P(HostMisuse, FailsCleanly) {
  const MisuseCase& c = GetParam();
  ASSERT_TRUE(plugin.Initialise());
  // This instance lives through the whole test, whichever handle the case uses, and serves as the
  // witness for the checks at the end.
  void* live = Instantiate();
  ASSERT_NE(live, nullptr);
  const FFUInt32 flowerSize = 1;
  // The value is set before the faulty call, so that the checks afterwards have something known to
  // compare with.
  ASSERT_TRUE(plugin.SetParameter(live, flowerSize, 0.05f));

  void* handle = nullptr;
  switch (c.handle) {
    case Handle::Null: handle = nullptr; break;
    case Handle::Live: handle = live; break;
    // The block is readable and zeroed, so the plugin cannot count on a crash or odd content to
    // tell it apart; the address itself has to be recognised as none of its instances.
    case Handle::Unknown: handle = gNotAnInstance; break;
    case Handle::Stale: {
      // A second instance is made and deleted while the first lives on. No other instance is
      // created before the call, so the address cannot have been given out again and the handle
      // really is stale.
      handle = Instantiate();
      ASSERT_NE(handle, nullptr);
      ASSERT_TRUE(Deinstantiate(handle));
      break;
    }
  }

  // Has to stay alive across the call below, since the argument may point into it.
  Records records;
  // The input function runs first and may alter the records, for instance by putting 24 in an
  // index, before the plugin sees them.
  const FFMixed result = plugin.Call(c.code, c.input(records), handle);
  // All the bits are compared, not just the low half: a host that reads the result as a pointer
  // would otherwise take stray high bits for a valid address. The code and the result are printed
  // because the failure is hard to place without them.
  EXPECT_EQ(Bits(result), kFailBits) << "code " << c.code << " returned 0x" << std::hex << Bits(result);

  // The live instance is intact and still the plugin's.
  EXPECT_EQ(plugin.GetParameter(live, flowerSize), 0.05f);
  // Asks for text through the same handle, which shows that the plugin still accepts the instance
  // and not merely that one number survived.
  EXPECT_EQ(plugin.DisplayName(live, flowerSize), "Flower Size");
  // Takes no handle, so it shows that the state shared by all instances still answers after the
  // faulty call.
  EXPECT_EQ(plugin.ParameterCount(), std::optional<FFUInt32>(24u));
  EXPECT_TRUE(fxhost::LogCollector::Messages().empty());
}

// The empty first argument leaves out the prefix, and the function below names each test after its
// case, so a single one can be picked with a filter such as HostMisuse.FailsCleanly/GroupNoRoom.
INSTANTIATE_TEST_SUITE_P(, HostMisuse, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MisuseCase>& param) { return param.param.name; });

}  // namespace
}  // namespace hosttest
