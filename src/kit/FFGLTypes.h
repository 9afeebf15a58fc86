/*
 * Defines the values and records that host and plugin exchange, which both sides must lay out byte
 * for byte alike. A call brings a code and an FFMixed that holds either a number or a pointer to a
 * request record. Answers return in the same union, built by FFMixedUInt or FFMixedPointer, or are
 * written into the request record. FloatBits and FloatFromBits carry floats through the union's
 * integer member.
 */
#pragma once
// The FFGL 2.x wire protocol: function codes, result values and the records
// that cross plugMain. Layouts are fixed by the standard (x86-64); the
// static_asserts below pin them.
#include <cstddef>
#include <cstdint>
#include <cstring>

using FFUInt32 = std::uint32_t;
using FFResult = FFUInt32;

// There is no tag: which member is valid follows from the function code and, for parameter values,
// from the parameter's kind. On x86-64 UIntValue overlays the low half of PointerValue.
union FFMixed {
  FFUInt32 UIntValue;
  void* PointerValue;
};

// Success, false, unsupported and a count of 0 share the same bits, so a 0 result means something
// only together with the code that was sent.
constexpr FFUInt32 FF_SUCCESS = 0;
// As float bits this pattern is a NaN, so no ordinary parameter value can be mistaken for a
// failure.
constexpr FFUInt32 FF_FAIL = 0xFFFFFFFFu;
constexpr FFUInt32 FF_TRUE = 1;
constexpr FFUInt32 FF_FALSE = 0;
constexpr FFUInt32 FF_SUPPORTED = 1;
constexpr FFUInt32 FF_UNSUPPORTED = 0;

enum FFPluginType : FFUInt32 { FF_EFFECT = 0, FF_SOURCE = 1, FF_MIXER = 2 };

// These numbers are what the host sends, so they must not be renumbered. A number without a case
// in the dispatcher is answered with FF_FAIL.
enum FFFunctionCode : FFUInt32 {
  FF_GET_INFO = 0,
  FF_DEINITIALISE = 2,
  FF_GET_NUM_PARAMETERS = 4,
  FF_GET_PARAMETER_NAME = 5,
  FF_GET_PARAMETER_DEFAULT = 6,
  FF_GET_PARAMETER_DISPLAY = 7,
  FF_SET_PARAMETER = 8,
  FF_GET_PARAMETER = 9,
  FF_GET_PLUGIN_CAPS = 10,
  FF_GET_EXTENDED_INFO = 13,
  FF_GET_PARAMETER_TYPE = 15,
  FF_GET_INPUT_STATUS = 16,
  FF_PROCESS_OPENGL = 17,
  FF_INSTANTIATE_GL = 18,
  FF_DEINSTANTIATE_GL = 19,
  FF_SET_TIME = 20,
  FF_CONNECT = 21,
  FF_DISCONNECT = 22,
  FF_RESIZE = 23,
  FF_GET_NUM_PARAMETER_ELEMENTS = 31,
  FF_GET_PARAMETER_USAGE = 32,
  FF_GET_PLUGIN_SHORT_NAME = 33,
  FF_INITIALISE_V2 = 34,
  FF_GET_PARAMETER_ELEMENT_NAME = 35,
  FF_GET_PARAMETER_ELEMENT_VALUE = 36,
  FF_SET_PARAMETER_ELEMENT_VALUE = 37,
  FF_SET_BEAT_INFO = 38,
  FF_SET_HOST_INFO = 39,
  FF_SET_SAMPLE_RATE = 40,
  FF_GET_RANGE = 41,
  FF_GET_THUMBNAIL = 42,
  FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
  FF_GET_FILE_PARAMETER_EXTENSION = 44,
  FF_GET_PARAMETER_VISIBILITY = 45,
  FF_GET_PARAMETER_EVENTS = 46,
  FF_GET_NUM_ELEMENT_SEPARATORS = 47,
  FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
  FF_ENABLE_PLUGIN_CAP = 49,
  FF_GET_PARAMETER_GROUP = 50,
  FF_GET_PARAMETER_DISPLAY_NAME = 51,
};

// Sent as the input of codes 10 and 49, to ask about a capability and to switch one on.
enum FFCapability : FFUInt32 {
  FF_CAP_PROCESS_OPENGL_1X = 4,
  FF_CAP_SET_TIME = 5,
  FF_CAP_MINIMUM_INPUT_FRAMES = 10,
  FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
  FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

enum FFParamType : FFUInt32 {
  FF_TYPE_BOOLEAN = 0,
  FF_TYPE_EVENT = 1,
  FF_TYPE_RED = 2,
  FF_TYPE_GREEN = 3,
  FF_TYPE_BLUE = 4,
  FF_TYPE_XPOS = 5,
  FF_TYPE_YPOS = 6,
  FF_TYPE_STANDARD = 10,
  FF_TYPE_OPTION = 11,
  FF_TYPE_BUFFER = 12,
  FF_TYPE_INTEGER = 13,
  FF_TYPE_FILE = 14,
  FF_TYPE_TEXT = 100,
  FF_TYPE_HUE = 200,
  FF_TYPE_SATURATION = 201,
  FF_TYPE_BRIGHTNESS = 202,
  FF_TYPE_ALPHA = 203,
};

// The fields add up to 4 + 4 + 4 + 16 + 4 = 32 bytes without padding. Both char arrays have a
// fixed size: a four-character ID or a 16-character name fills its array and leaves no room for a
// terminator.
struct PluginInfoStruct {
  FFUInt32 APIMajorVersion;
  FFUInt32 APIMinorVersion;
  char PluginUniqueID[4];
  char PluginName[16];
  FFUInt32 PluginType;
};

// The data size ends at byte 28, and four bytes of padding bring the pointer after it to 32.
struct PluginExtendedInfoStruct {
  FFUInt32 PluginMajorVersion;
  FFUInt32 PluginMinorVersion;
  const char* Description;
  const char* About;
  FFUInt32 FreeFrameExtendedDataSize;
  void* FreeFrameExtendedDataBlock;
};

struct FFGLViewportStruct {
  FFUInt32 x, y, width, height;
};

struct FFGLTextureStruct {
  FFUInt32 Width, Height;
  FFUInt32 HardwareWidth, HardwareHeight;
  FFUInt32 Handle;
};

// Padding follows both 32-bit fields: the pointer needs offset 8, and the record is rounded up
// from 20 to 24 bytes.
struct ProcessOpenGLStruct {
  FFUInt32 numInputTextures;
  FFGLTextureStruct** inputTextures;
  FFUInt32 HostFBO;
};

// The union is aligned to 8, so four unused bytes follow the number. In
// SetParameterElementValueStruct the element number fills that gap, and the value is at 8 there
// too.
struct SetParameterStruct {
  FFUInt32 ParameterNumber;
  FFMixed NewParameterValue;
};

struct GetParameterElementNameStruct {
  FFUInt32 ParameterNumber;
  FFUInt32 ElementNumber;
};

struct GetParameterElementValueStruct {
  FFUInt32 ParameterNumber;
  FFUInt32 ElementNumber;
};

struct SetParameterElementValueStruct {
  FFUInt32 ParameterNumber;
  FFUInt32 ElementNumber;
  FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
  float bpm;
  float barPhase;
};

struct SetHostinfoStruct {
  const char* name;
  const char* version;
};

struct RangeStruct {
  float min;
  float max;
};

// The number is the question and the range the answer, stored in place at offset 4 and not behind
// a pointer.
struct GetRangeStruct {
  FFUInt32 parameterNumber;
  RangeStruct range;
};

struct GetThumbnailStruct {
  FFUInt32 width;
  FFUInt32 height;
  void* rgbaPixelBuffer;
};

// Event flags of a parameter (code 46).
constexpr std::uint64_t FF_EVENT_FLAG_VISIBILITY = 0x1;
// Each flag is a separate bit, so one event can report several changes: display name and value
// together give 0x6.
constexpr std::uint64_t FF_EVENT_FLAG_DISPLAY_NAME = 0x2;
constexpr std::uint64_t FF_EVENT_FLAG_VALUE = 0x4;
constexpr std::uint64_t FF_EVENT_FLAG_ELEMENTS = 0x8;

// The 64-bit flags force 8-byte alignment, so the number is followed by four bytes of padding and
// array entries are 16 bytes apart.
struct ParamEventStruct {
  FFUInt32 paramNumber;
  std::uint64_t eventFlags;
};
struct GetParamEventsStruct {
  FFUInt32 numEvents;
  ParamEventStruct* events;
};

// maxToWrite includes the terminator for code 51 but not for code 50, which writes none.
struct StringBuffer {
  char* address;
  FFUInt32 maxToWrite;
};

struct GetStringStruct {
  FFUInt32 parameterNumber;
  StringBuffer stringBuffer;
};

// With 4-byte pointers this fails at once, so a 32-bit build stops here instead of exchanging
// records of the wrong shape.
static_assert(sizeof(FFMixed) == 8, "FFMixed is 8 bytes on x64");
static_assert(sizeof(PluginInfoStruct) == 32, "plugin information record");
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "extended information record");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32, "extended data at 32");
static_assert(sizeof(FFGLViewportStruct) == 16, "viewport record");
static_assert(sizeof(FFGLTextureStruct) == 20, "texture record");
static_assert(sizeof(ProcessOpenGLStruct) == 24, "process record");
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8, "inputs at 8");
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16, "framebuffer at 16");
static_assert(sizeof(SetParameterStruct) == 16, "set-parameter record");
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8, "value at 8");
static_assert(offsetof(SetParameterElementValueStruct, NewParameterValue) == 8, "value at 8");
static_assert(sizeof(SetBeatinfoStruct) == 8, "beat record");
static_assert(sizeof(GetRangeStruct) == 12, "range record");
static_assert(sizeof(GetThumbnailStruct) == 16, "thumbnail record");
static_assert(offsetof(GetThumbnailStruct, rgbaPixelBuffer) == 8, "pixels at 8");
static_assert(sizeof(ParamEventStruct) == 16, "event record");
static_assert(offsetof(ParamEventStruct, eventFlags) == 8, "flags at 8");
static_assert(sizeof(GetParamEventsStruct) == 16, "events request");
static_assert(offsetof(GetParamEventsStruct, events) == 8, "records at 8");
static_assert(offsetof(GetStringStruct, stringBuffer) == 8, "address at 8");
// The buffer starts at 8 and its size field lies 8 bytes into it, after the pointer.
static_assert(offsetof(GetStringStruct, stringBuffer) + offsetof(StringBuffer, maxToWrite) == 16,
              "maxToWrite at 16");

// Numeric results: zero the whole union first so the upper half is clean.
inline FFMixed FFMixedUInt(FFUInt32 value) {
  FFMixed m;
  m.PointerValue = nullptr;
  m.UIntValue = value;
  return m;
}
// The union has only a non-const pointer, so const is cast away here; the receiver must still
// treat the data as read-only.
inline FFMixed FFMixedPointer(const void* value) {
  FFMixed m;
  m.PointerValue = const_cast<void*>(value);
  return m;
}
// Floats cross the protocol as their bit pattern in UIntValue.
inline FFUInt32 FloatBits(float value) {
  FFUInt32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
// Any bit pattern is accepted, so the result can be a NaN or an infinity.
inline float FloatFromBits(FFUInt32 bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
