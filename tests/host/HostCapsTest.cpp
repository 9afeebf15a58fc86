// Capabilities and the small fixed answers of the protocol, as a host asks them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HostFixture.h"

namespace hosttest {
namespace {

// One query and its expected reply. The meaning is only printed when a row fails, so it can be
// reworded freely.
struct CapabilityCase {
  FFUInt32 capability;
  FFUInt32 answer;
  const char* meaning;
};

// The expected answers cover refusals too: a capability the plugin lacks or does not know answers
// 0 here, not the failure value. Capability 99, for example, expects 0 when queried, while
// enabling it in a later test expects kFailBits.
const CapabilityCase kCapabilities[] = {
    {FF_CAP_SET_TIME, 1, "set time supported"},
    {FF_CAP_MINIMUM_INPUT_FRAMES, 1, "minimum input frames"},
    {FF_CAP_MAXIMUM_INPUT_FRAMES, 1, "maximum input frames"},
    {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0, "top-left orientation not supported"},
    {FF_CAP_PROCESS_OPENGL_1X, 0, "1.x processOpenGL"},
    {0, 0, "1.x 16-bit video"},
    {1, 0, "1.x 24-bit video"},
    {3, 0, "1.x copy"},
    {6, 0, "unassigned"},
    {12, 0, "unassigned"},
    {99, 0, "unknown"},
    {0xFFFFFFFFu, 0, "unknown"},
};

// Queries the plugin without an instance, so it can run at any point after loading. EXPECT rather
// than ASSERT lets the remaining rows run after a mismatch. Both callers share the one table,
// which pins the answers to be the same before and after Initialise.
void ExpectCapabilities(const fxhost::PluginLoader& plugin) {
  for (const CapabilityCase& c : kCapabilities) {
    const FFMixed result = plugin.CallUInt(FF_GET_PLUGIN_CAPS, c.capability);
    EXPECT_EQ(Bits(result), c.answer) << "capability " << c.capability << " (" << c.meaning << ")";
  }
}

using HostCaps = HostGLTest;

TEST_F(HostCaps, AnsweredBeforeInitialise) { ExpectCapabilities(plugin); }

TEST_F(HostCaps, AnsweredAfterInitialise) {
  ASSERT_TRUE(plugin.Initialise());
  ExpectCapabilities(plugin);
}

TEST_F(HostCaps, EnablingUnsupportedCapabilitiesIsRefused) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  // A braced list in a range-for needs a single element type, hence the FFUInt32 conversions
  // beside 99u.
  for (FFUInt32 capability : {FFUInt32{FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION}, FFUInt32{FF_CAP_PROCESS_OPENGL_1X}, 99u}) {
    EXPECT_EQ(Bits(plugin.CallUInt(FF_ENABLE_PLUGIN_CAP, capability, instance)), kFailBits)
        << "enable capability " << capability;
  }
  // Refusing did not disturb the instance.
  EXPECT_TRUE(plugin.GetParameter(instance, 0).has_value());
}

TEST_F(HostCaps, OneInputInUse) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(Bits(plugin.CallUInt(FF_GET_INPUT_STATUS, 0, instance)), 1u) << "input 0";
  // 0xFFFFFFFF would read as -1 in a signed comparison and slip under an upper bound, so it is
  // tried beside the nearest wrong indices.
  for (FFUInt32 input : {1u, 2u, 0xFFFFFFFFu})
    EXPECT_EQ(Bits(plugin.CallUInt(FF_GET_INPUT_STATUS, input, instance)), kFailBits) << "input " << input;
}

// The fixed answers of the optional calls a host may make.
using HostCalls = HostGLTest;

TEST_F(HostCalls, GlobalOptionalCallsGiveTheirFixedAnswers) {
  ASSERT_TRUE(plugin.Initialise());
  struct Case {
    FFUInt32 code;
    FFUInt32 input;
    std::uint64_t answer;
    const char* meaning;
  };
  // None of these calls passes an instance, so the answers must follow from the plugin's defaults
  // alone. Parameters 22 and 23 sit side by side with opposite visibility, which shows that the
  // index is really used.
  const Case cases[] = {
      {FF_GET_PARAMETER_USAGE, 0, 0, "parameter 0 is a standard parameter"},
      {FF_GET_PARAMETER_USAGE, 23, 0, "parameter 23 is a standard parameter"},
      {FF_GET_PARAMETER_VISIBILITY, 0, 1, "parameter 0 visible"},
      {FF_GET_PARAMETER_VISIBILITY, 23, 1, "parameter 23 visible"},
      {FF_GET_PARAMETER_VISIBILITY, 22, 0, "parameter 22 (Luma_Key) hidden under the default mask source"},
      {FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, 0, 0, "no file extensions"},
      {FF_GET_NUM_ELEMENT_SEPARATORS, 0, 0, "no option separators"},
      {FF_GET_SEPARATOR_ELEMENT_INDEX, 0, 0xFFFFFFFFull, "no separator index"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Bits(plugin.CallUInt(c.code, c.input)), c.answer) << "code " << c.code << ": " << c.meaning;

  // The buffer really holds the claimed size, 64 x 64 x 4 = 16384 bytes, so the dimensions are
  // what the refusal is about. Its contents are never read and stay uninitialised.
  unsigned char pixels[64 * 64 * 4];
  GetThumbnailStruct thumbnail{64, 64, pixels};
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_THUMBNAIL, &thumbnail)), kFailBits) << "not the thumbnail's size";
}

TEST_F(HostCalls, ParameterGroupCopiesIntoTheHostBuffer) {
  ASSERT_TRUE(plugin.Initialise());
  char buffer[32];
  // Filling with '#' makes every byte the plugin writes visible, including a terminator.
  std::memset(buffer, '#', sizeof buffer);
  GetStringStruct request{};
  request.parameterNumber = 0;
  request.stringBuffer.address = buffer;
  // The limit of 16 leaves room for the 4-letter name yet stays below the buffer's 32 bytes, so
  // padding up to the limit would show as well.
  request.stringBuffer.maxToWrite = 16;
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_GROUP, &request)), FF_SUCCESS);
  EXPECT_EQ(std::string(buffer, 5), "Look#") << "the group name, no terminator";
  // Bytes 4 to 31 must keep their fill, on both sides of the limit at 16.
  for (size_t at = 4; at < sizeof buffer; ++at) EXPECT_EQ(buffer[at], '#') << "byte " << at;

  request.stringBuffer.maxToWrite = 0;
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_GROUP, &request)), kFailBits) << "maxToWrite 0";
}

TEST_F(HostCalls, InstanceCallsSucceed) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);

  EXPECT_EQ(Bits(plugin.CallUInt(FF_CONNECT, 0, instance)), FF_SUCCESS) << "connect";
  EXPECT_EQ(Bits(plugin.CallUInt(FF_DISCONNECT, 0, instance)), FF_SUCCESS) << "disconnect";
  for (double seconds : {0.0, 1.25, 3600.5})
    EXPECT_TRUE(plugin.SetTime(instance, seconds)) << "set time " << seconds;
  EXPECT_TRUE(plugin.SetBeatInfo(instance, 120.0f, 0.25f)) << "set beat info";
  // A tempo of zero must be accepted like any other.
  EXPECT_TRUE(plugin.SetBeatInfo(instance, 0.0f, 0.0f)) << "set beat info, no tempo";
  for (FFGLViewportStruct viewport : {FFGLViewportStruct{0, 0, 1920, 1080}, FFGLViewportStruct{0, 0, 64, 64},
                                      FFGLViewportStruct{10, 20, 320, 180}})
    EXPECT_TRUE(plugin.Resize(instance, viewport)) << "resize " << viewport.width << "x" << viewport.height;

  const SetHostinfoStruct host{"fxhost", "1.0"};
  EXPECT_EQ(Bits(plugin.CallPointer(FF_SET_HOST_INFO, &host, instance)), FF_SUCCESS) << "set host info";
  EXPECT_EQ(Bits(plugin.CallUInt(FF_SET_SAMPLE_RATE, 48000, instance)), FF_SUCCESS) << "set sample rate";

  // The count starts at 12345 so that the 0 expected below can only come from the plugin writing
  // it.
  GetParamEventsStruct events{12345, nullptr};
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_EVENTS, &events, instance)), FF_SUCCESS);
  EXPECT_EQ(events.numEvents, 0u) << "parameter events";
  // Succeeding is not enough: the calls above must also leave no message in the log.
  EXPECT_TRUE(fxhost::LogCollector::Messages().empty());
}

}  // namespace
}  // namespace hosttest
