// The host's panel through plugMain: each parameter's group (50), its
// visibility (45) with and without an instance, the visibility events (46)
// a change raises, the thumbnail (42), and the bad inputs of all four.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "ExpectedParams.h"
#include "HostFixture.h"

namespace hosttest {
namespace {

// Sends raw host calls to the plugin and compares the answers with the tables from
// ExpectedParams.h. Small helpers wrap single queries, so a test can check both the returned
// status and what was written to memory. Buffers and counts start with marker values, which makes
// a missing write or one past the limit visible. State lives in the plugin instance: setting a
// parameter can flip the visibility of others and leaves events pending until they are read, so
// the order of calls within a test matters.
FFUInt32 Index(const std::string& name) {
  const int index = ParamIndex(name);
  // EXPECT reports a bad name but does not stop the test. The cast would then turn -1 into
  // 0xFFFFFFFF, an index beyond the table.
  EXPECT_GE(index, 0) << name;
  return static_cast<FFUInt32>(index);
}

// Returns the bytes the plugin wrote, up to the first untouched marker, and passes the call's
// status out through result. The room is handed on unchecked, so callers must keep it within the
// 64 bytes of the buffer.
std::string Group(const fxhost::PluginLoader& plugin, FFUInt32 index, FFUInt32 room, FFMixed* result) {
  char buffer[64];
  // No group name may contain '#', because the first one left in the buffer marks the end of the
  // written text.
  std::memset(buffer, '#', sizeof buffer);
  GetStringStruct request{};
  request.parameterNumber = index;
  request.stringBuffer.address = buffer;
  request.stringBuffer.maxToWrite = room;
  *result = plugin.CallPointer(FF_GET_PARAMETER_GROUP, &request);
  // The explicit length keeps any zero byte the plugin writes. A terminated "Perf" would come back
  // as five characters and fail the comparison.
  const std::string written(buffer, sizeof buffer);
  // If nothing was written, the marker is at position 0 and the result is empty. If no marker is
  // left, find gives npos and substr returns the whole buffer.
  const size_t end = written.find('#');
  return written.substr(0, end);
}

using HostPanel = HostGLTest;

TEST_F(HostPanel, EveryParameterHasItsGroup) {
  ASSERT_TRUE(plugin.Initialise());
  // Equal sizes let the loop use one index for both tables, and that index is also the parameter
  // number sent to the plugin.
  ASSERT_EQ(BloomvaleGroups().size(), BloomvaleParams().size());
  for (size_t i = 0; i < BloomvaleGroups().size(); ++i) {
    ASSERT_EQ(BloomvaleParams()[i].name, BloomvaleGroups()[i].first) << "the table's order is kept";
    FFMixed result{};
    const std::string group = Group(plugin, static_cast<FFUInt32>(i), 32, &result);
    EXPECT_EQ(Bits(result), FF_SUCCESS) << BloomvaleGroups()[i].first;
    EXPECT_EQ(group, BloomvaleGroups()[i].second) << BloomvaleGroups()[i].first << ": no terminator, nothing beyond the name";
  }
}

TEST_F(HostPanel, GroupsAreCutAtMaxToWrite) {
  ASSERT_TRUE(plugin.Initialise());
  struct Case {
    const char* param;
    FFUInt32 room;
    const char* written;
  };
  // "Performer" has nine letters, so room 9 fits it exactly and room 10 leaves one byte that must
  // keep its marker. Smaller rooms cut the name: "Output" fills its 6, while 4 leaves "Perf".
  const Case cases[] = {
      {"Mask_Source", 1, "P"}, {"Mask_Source", 4, "Perf"}, {"Mask_Source", 9, "Performer"},
      {"Mask_Source", 10, "Performer"}, {"Palette", 3, "Loo"}, {"Render_Scale", 6, "Output"},
  };
  for (const Case& c : cases) {
    FFMixed result{};
    EXPECT_EQ(Group(plugin, Index(c.param), c.room, &result), c.written) << c.param << " in " << c.room;
    EXPECT_EQ(Bits(result), FF_SUCCESS);
  }
}

TEST_F(HostPanel, GroupBadInputsFailAndWriteNothing) {
  ASSERT_TRUE(plugin.Initialise());
  const FFUInt32 count = static_cast<FFUInt32>(BloomvaleParams().size());
  struct Case {
    FFUInt32 index;
    FFUInt32 room;
    const char* meaning;
  };
  // The count itself is the first invalid index, since indices run from 0 to count - 1. The first
  // case pairs a valid index with no room, so each condition has to fail on its own as well as
  // together.
  const Case cases[] = {{0, 0, "maxToWrite 0"}, {count, 16, "index beyond the table"},
                        {0xFFFFFFFFu, 16, "index far beyond"}, {count + 1, 0, "both"}};
  for (const Case& c : cases) {
    FFMixed result{};
    EXPECT_EQ(Group(plugin, c.index, c.room, &result), "") << c.meaning;
    EXPECT_EQ(Bits(result), kFailBits) << c.meaning;
  }
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_GROUP, nullptr)), kFailBits) << "null record";
  // The zeroed record asks for parameter 0, which is valid, and the next line gives it room. Only
  // the null address is left as a reason to fail.
  GetStringStruct noBuffer{};
  noBuffer.stringBuffer.maxToWrite = 16;
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_GROUP, &noBuffer)), kFailBits) << "null address";
}

// The shown (1) or hidden (0) answer of every parameter.
std::map<std::string, std::uint64_t> Visibility(const fxhost::PluginLoader& plugin, void* instance) {
  // Raw result bits are stored rather than a bool, so a failed call shows up as a value that is
  // neither 0 nor 1.
  std::map<std::string, std::uint64_t> shown;
  for (size_t i = 0; i < BloomvaleParams().size(); ++i)
    shown[BloomvaleParams()[i].name] = Bits(plugin.CallUInt(FF_GET_PARAMETER_VISIBILITY, static_cast<FFUInt32>(i), instance));
  return shown;
}

std::map<std::string, std::uint64_t> DefaultVisibility() {
  std::map<std::string, std::uint64_t> shown;
  for (const ExpectedParam& param : BloomvaleParams()) shown[param.name] = 1;
  // This must follow the loop that marks everything shown, as it overwrites those entries. A name
  // missing from the parameter table would add an extra key and make the map comparisons fail.
  for (const std::string& name : HiddenByDefault()) shown[name] = 0;
  return shown;
}

TEST_F(HostPanel, VisibilityWithoutAnInstanceIsTheDefaults) {
  EXPECT_EQ(Visibility(plugin, nullptr), DefaultVisibility()) << "before initialise";
  ASSERT_TRUE(plugin.Initialise());
  EXPECT_EQ(Visibility(plugin, nullptr), DefaultVisibility());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  // Mask_Source at 1 flips Luma_Key on this instance, so the next query would differ from the
  // defaults if it picked up instance values.
  ASSERT_TRUE(plugin.SetParameter(instance, Index("Mask_Source"), 1.0f));
  EXPECT_EQ(Visibility(plugin, nullptr), DefaultVisibility()) << "an instance's values leave the defaults";
  EXPECT_EQ(Bits(plugin.CallUInt(FF_GET_PARAMETER_VISIBILITY, 24)), kFailBits) << "index beyond the table";
  EXPECT_EQ(Bits(plugin.CallUInt(FF_GET_PARAMETER_VISIBILITY, 0xFFFFFFFFu)), kFailBits);
}

// Every pending event, drained as a host does: count first, then the records.
std::map<std::string, std::uint64_t> DrainEvents(const fxhost::PluginLoader& plugin, void* instance) {
  std::map<std::string, std::uint64_t> events;
  // A null record pointer asks only for the number of pending events. The 999 must be overwritten,
  // even when the answer is 0.
  GetParamEventsStruct ask{999, nullptr};
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_EVENTS, &ask, instance)), FF_SUCCESS);
  if (ask.numEvents == 0) return events;
  // Two spare records are offered beyond the pending count. With 5 events the plugin sees room for
  // 7 and must still write 5, leaving the last two with their marker.
  std::vector<ParamEventStruct> records(ask.numEvents + 2, ParamEventStruct{0xEEEEEEEEu, 0xEEu});
  GetParamEventsStruct take{static_cast<FFUInt32>(records.size()), records.data()};
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_EVENTS, &take, instance)), FF_SUCCESS);
  EXPECT_EQ(take.numEvents, ask.numEvents) << "the count asked for is the count written";
  for (FFUInt32 i = 0; i < take.numEvents; ++i) {
    EXPECT_LT(records[i].paramNumber, BloomvaleParams().size());
    // The check above does not stop the loop, so this guard keeps a bad number from indexing past
    // the table.
    if (records[i].paramNumber < BloomvaleParams().size())
      events[BloomvaleParams()[records[i].paramNumber].name] = records[i].eventFlags;
  }
  for (size_t i = take.numEvents; i < records.size(); ++i)
    EXPECT_EQ(records[i].paramNumber, 0xEEEEEEEEu) << "record " << i << " written beyond the count";
  GetParamEventsStruct again{999, nullptr};
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_EVENTS, &again, instance)), FF_SUCCESS);
  EXPECT_EQ(again.numEvents, 0u) << "the events written were cleared";
  return events;
}

// Each step starts from the state the previous one left, so the rows cannot be reordered freely.
// For example, Material 4 flips Motion_Sens and Motion_Decay, and Motion_Mode 1 then keeps them
// that way when Material returns to 0. They flip back only once Motion_Mode is 0 too. Fractions
// act as the nearest option: Material 0.4 behaves as 0 and Mask_Source 0.6 as 1.
struct Step {
  const char* param;
  float value;
  std::vector<std::string> changed;  // each raises a visibility event (flag 0x1), no other
};

// Steps from the defaults on one instance; after each, the events and every
// parameter's visibility.
const std::vector<Step> kSteps = {
    {"Palette", 3.0f, {}},
    {"Mask_Source", 1.0f, {"Luma_Key"}},
    {"Luma_Key", 0.3f, {}},
    {"Mask_Source", 1.0f, {}},
    {"Scope", 0.0f, {}},
    {"Mask_Source", 2.0f, {"Luma_Key"}},
    {"Mask_Source", 0.0f, {}},
    {"Material", 4.0f, {"Debris", "Collide", "Ground", "Motion_Sens", "Motion_Decay"}},
    {"Material", 7.0f, {}},
    {"Debris", 0.0f, {}},
    {"Motion_Mode", 1.0f, {"Motion"}},
    {"Material", 0.0f, {"Debris", "Collide", "Ground"}},
    {"Motion_Mode", 0.0f, {"Motion", "Motion_Sens", "Motion_Decay"}},
    {"Motion_Mode", 1.0f, {"Motion", "Motion_Sens", "Motion_Decay"}},
    {"Motion", 0.0f, {}},
    {"Material", 1.0f, {"Debris", "Collide", "Ground"}},
    {"Motion_Mode", 0.0f, {"Motion"}},
    {"Material", 0.4f, {"Debris", "Collide", "Ground", "Motion_Sens", "Motion_Decay"}},
    {"Mask_Source", 0.6f, {"Luma_Key"}},
    {"Render_Scale", 3.0f, {}},
};

TEST_F(HostPanel, ChangesRaiseEventsForExactlyTheParametersWhoseVisibilityChanged) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(Visibility(plugin, instance), DefaultVisibility()) << "a new instance shows the defaults' panel";
  EXPECT_TRUE(DrainEvents(plugin, instance).empty()) << "a new instance has no events";
  // This running model is carried across steps, so a parameter that changes without being listed
  // is caught at once.
  std::map<std::string, std::uint64_t> shown = DefaultVisibility();
  for (const Step& step : kSteps) {
    const std::string what = std::string(step.param) + " = " + std::to_string(step.value);
    ASSERT_TRUE(plugin.SetParameter(instance, Index(step.param), step.value)) << what;
    std::map<std::string, std::uint64_t> expected;
    for (const std::string& name : step.changed) {
      expected[name] = FF_EVENT_FLAG_VISIBILITY;
      // Flips 1 to 0 and 0 to 1, so a step lists only which parameters change and not in which
      // direction.
      shown[name] = 1 - shown[name];
    }
    // Whole maps are compared, so an unexpected event fails just as a missing one does.
    EXPECT_EQ(DrainEvents(plugin, instance), expected) << what;
    EXPECT_EQ(Visibility(plugin, instance), shown) << what;
  }
}

TEST_F(HostPanel, EventsWaitForTheHostAndComeInPortions) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  void* other = Instantiate();
  ASSERT_NE(other, nullptr);
  // Shown, then hidden again before the host asked: the flag stays until drained.
  ASSERT_TRUE(plugin.SetParameter(instance, Index("Material"), 2.0f));
  ASSERT_TRUE(plugin.SetParameter(instance, Index("Mask_Source"), 1.0f));
  // A count of 0 with a null pointer still reports everything pending: the null pointer makes this
  // a count query, not the number given.
  GetParamEventsStruct ask{0, nullptr};
  ASSERT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_EVENTS, &ask, instance)), FF_SUCCESS);
  EXPECT_EQ(ask.numEvents, 6u) << "Debris, Collide, Ground, Motion_Sens, Motion_Decay, Luma_Key";
  GetParamEventsStruct none{0, nullptr};
  ASSERT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_EVENTS, &none, other)), FF_SUCCESS);
  EXPECT_EQ(none.numEvents, 0u) << "another instance's events are its own";

  ParamEventStruct records[4] = {};
  // Room for two of the six pending events: only the two written are cleared, and the other four
  // stay for later calls.
  GetParamEventsStruct take{2, records};
  ASSERT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_EVENTS, &take, instance)), FF_SUCCESS);
  EXPECT_EQ(take.numEvents, 2u);
  EXPECT_EQ(records[0].paramNumber, Index("Motion_Sens")) << "lowest index first";
  EXPECT_EQ(records[1].paramNumber, Index("Motion_Decay"));
  EXPECT_EQ(records[2].paramNumber, 0u) << "nothing beyond the count";
  // Unlike a null pointer, a real buffer with room 0 is a read of no records. It answers 0
  // although four events are pending, and clears none of them.
  GetParamEventsStruct zero{0, records};
  ASSERT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_EVENTS, &zero, instance)), FF_SUCCESS);
  EXPECT_EQ(zero.numEvents, 0u) << "room for none";
  const std::map<std::string, std::uint64_t> rest = DrainEvents(plugin, instance);
  EXPECT_EQ(rest, (std::map<std::string, std::uint64_t>{{"Debris", 1}, {"Collide", 1}, {"Ground", 1}, {"Luma_Key", 1}}));

  // A value set back and forth before the host asks still leaves its flag.
  ASSERT_TRUE(plugin.SetParameter(instance, Index("Motion_Mode"), 1.0f));
  ASSERT_TRUE(plugin.SetParameter(instance, Index("Motion_Mode"), 0.0f));
  // Pending events are one flag per parameter, so two flips give one record. Motion_Sens and
  // Motion_Decay are absent because Material is still 2 and keeps their visibility unchanged.
  EXPECT_EQ(DrainEvents(plugin, instance), (std::map<std::string, std::uint64_t>{{"Motion", 1}}));
  // A refused value raises nothing.
  EXPECT_FALSE(plugin.SetParameter(instance, Index("Material"), std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(DrainEvents(plugin, instance).empty());
}

TEST_F(HostPanel, EventBadInputsFail) {
  ASSERT_TRUE(plugin.Initialise());
  // The 7 is a marker: a failed call has to leave the count as it was.
  GetParamEventsStruct events{7, nullptr};
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_EVENTS, &events)), kFailBits) << "without an instance";
  EXPECT_EQ(events.numEvents, 7u) << "nothing written";
  void* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_EVENTS, nullptr, instance)), kFailBits) << "null record";
  // The address of a local variable stands for an instance the plugin never handed out.
  int unknown = 0;
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_PARAMETER_EVENTS, &events, &unknown)), kFailBits) << "unknown instance";
  EXPECT_EQ(events.numEvents, 7u) << "nothing written";
}

std::vector<unsigned char> CommittedThumbnail(int* width, int* height) {
  int channels = 0;
  // The final 4 makes stb_image return four channels whatever the file holds, matching the RGBA
  // bytes the plugin gives.
  unsigned char* pixels = stbi_load(BLOOMVALE_THUMBNAIL_PNG, width, height, &channels, 4);
  EXPECT_NE(pixels, nullptr) << BLOOMVALE_THUMBNAIL_PNG;
  if (!pixels) return {};
  // The width is widened to size_t before multiplying, and the pixels are copied because the
  // stb_image buffer is freed on the next line.
  std::vector<unsigned char> rgba(pixels, pixels + static_cast<size_t>(*width) * *height * 4);
  stbi_image_free(pixels);
  return rgba;
}

TEST_F(HostPanel, ThumbnailIsTheCommittedPicture) {
  int width = 0, height = 0;
  const std::vector<unsigned char> committed = CommittedThumbnail(&width, &height);
  ASSERT_EQ(width, 160);
  ASSERT_EQ(height, 90);
  for (bool initialised : {false, true}) {
    if (initialised) {
      ASSERT_TRUE(plugin.Initialise());
    }
    // A null pixel pointer asks for the size only, while a real buffer has to come with exactly
    // that size.
    GetThumbnailStruct size{0, 0, nullptr};
    ASSERT_EQ(Bits(plugin.CallPointer(FF_GET_THUMBNAIL, &size)), FF_SUCCESS);
    EXPECT_EQ(size.width, 160u);
    EXPECT_EQ(size.height, 90u);
    // The picture takes 160 * 90 * 4 = 57600 bytes, and the 16 extra bytes must keep 0xAB to show
    // that the copy stops there.
    std::vector<unsigned char> pixels(160 * 90 * 4 + 16, 0xAB);
    GetThumbnailStruct copy{160, 90, pixels.data()};
    ASSERT_EQ(Bits(plugin.CallPointer(FF_GET_THUMBNAIL, &copy)), FF_SUCCESS);
    EXPECT_TRUE(std::equal(committed.begin(), committed.end(), pixels.begin())) << "the PNG's RGBA, top row first";
    for (size_t at = committed.size(); at < pixels.size(); ++at) EXPECT_EQ(pixels[at], 0xAB) << "byte " << at;
  }
  // Not a blank picture: the performer covers part of it.
  size_t covered = 0;
  // Starts at byte 3 and steps by 4 to visit only the alpha values.
  for (size_t at = 3; at < committed.size(); at += 4) covered += committed[at] > 0 ? 1 : 0;
  // The limit is 14400 / 50 = 288 pixels, or 2 percent of the picture.
  EXPECT_GT(covered, 160u * 90u / 50);
}

TEST_F(HostPanel, ThumbnailBadInputsFailAndWriteNothing) {
  ASSERT_TRUE(plugin.Initialise());
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_THUMBNAIL, nullptr)), kFailBits) << "null record";
  struct Case {
    FFUInt32 width, height;
  };
  // Only the exact size is accepted. The cases include the sides swapped, which has the same pixel
  // count, one row too few, one column too many, and 0x0, which is no size query when a buffer is
  // given.
  for (const Case c : {Case{64, 64}, Case{90, 160}, Case{160, 89}, Case{161, 90}, Case{0, 0}, Case{320, 180}}) {
    // Sized for the largest case, 320x180, so that a wrongly accepted request still writes inside
    // the buffer and is detected.
    std::vector<unsigned char> pixels(320 * 180 * 4, 0xAB);
    GetThumbnailStruct request{c.width, c.height, pixels.data()};
    EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_THUMBNAIL, &request)), kFailBits) << c.width << "x" << c.height;
    EXPECT_EQ(request.width, c.width);
    EXPECT_EQ(request.height, c.height);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](unsigned char b) { return b == 0xAB; }))
        << c.width << "x" << c.height << ": nothing written";
  }
}

TEST_F(HostPanel, InformationKeepsApi21) {
  // FF_GET_INFO returns its answer as a pointer to the plugin's own record, so the pointer member
  // of the result is read and nothing is freed here.
  const auto* info = static_cast<const PluginInfoStruct*>(plugin.CallUInt(FF_GET_INFO, 0).PointerValue);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->APIMajorVersion, 2u);
  EXPECT_EQ(info->APIMinorVersion, 1u);
}

// The pass-through effect has no groups or thumbnail and hides nothing.
class HostPanelPassThrough : public HostGLTest {
 protected:
  std::string PluginPath() const override { return PASSTHROUGH_PLUGIN_PATH; }
};

TEST_F(HostPanelPassThrough, HasNoThumbnail) {
  ASSERT_TRUE(plugin.Initialise());
  GetThumbnailStruct size{0, 0, nullptr};
  EXPECT_EQ(Bits(plugin.CallPointer(FF_GET_THUMBNAIL, &size)), kFailBits);
  // The width keeps its initial 0, so a failed size query reports no size.
  EXPECT_EQ(size.width, 0u);
}

}  // namespace
}  // namespace hosttest
