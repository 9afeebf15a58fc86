/*
 * Drives one FFGL plugin library through its single entry point, plugMain. Load opens the library
 * and resolves its exports; the query and control methods then pack their argument into an
 * FFMixed, send it by way of CallUInt or CallPointer to Call, and turn the reply into an optional,
 * a pointer or a bool. The library handle, the resolved functions, the path and the initialised
 * flag are set and cleared together over one load. Load must succeed before any plugMain call, and
 * Unload deinitialises the plugin, if needed, before closing the library.
 */
#include "host/PluginLoader.h"

#include "host/HostPlatform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fxhost {

namespace {

// Copies the address bytewise because a direct cast from an object pointer to a function pointer
// is only conditionally supported in C++. The size check guards that copy, and a missing symbol
// comes out as a null function.
template <typename Fn>
Fn ResolveSymbol(void* library, const char* name) {
  void* symbol = LibrarySymbol(library, name);
  Fn function = nullptr;
  static_assert(sizeof function == sizeof symbol, "function and object pointers differ in size");
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

// Only FF_FAIL counts as failure here. Zero is a valid answer, such as no parameters or a default
// of 0.0.
bool IsFailedUInt(const FFMixed& result) { return result.UIntValue == FF_FAIL; }

}  // namespace

// For replies that carry a pointer, null is a failure too. FF_FAIL is widened to pointer size for
// the comparison, so on a 64-bit host it matches only when the upper half of the pointer is zero.
bool IsFailedPointer(const FFMixed& result) {
  const auto bits = reinterpret_cast<std::uintptr_t>(result.PointerValue);
  return bits == 0 || bits == static_cast<std::uintptr_t>(FF_FAIL);
}

PluginLoader::~PluginLoader() { Unload(); }

bool PluginLoader::Load(const std::string& path, std::string* error) {
  // The old plugin goes first, so a Load that fails leaves the loader empty and not on the
  // previous library.
  Unload();
  auto fail = [&](const std::string& reason) {
    if (error) *error = reason;
    return false;
  };
  if (path.empty()) return fail("no plugin path given");

  // A bare file name means the file here, not a search of the library path.
  std::string reason;
  void* library = OpenLibrary(path, &reason);
  if (!library) return fail("cannot load plugin '" + path + "': " + reason);
  auto plugMain = ResolveSymbol<PlugMainFn>(library, "plugMain");
  if (!plugMain) {
    // The members are not set yet, so Unload would not release this handle; it has to be closed
    // here.
    CloseLibrary(library);
    return fail("'" + path + "' is not an FFGL plugin: it exports no plugMain");
  }
  library_ = library;
  plugMain_ = plugMain;
  setLogCallback_ = ResolveSymbol<SetLogCallbackFn>(library, "SetLogCallback");
  // Kept with an explicit directory: "fx.so" is stored as "./fx.so", while "lib/fx.so" stays as it
  // is.
  path_ = path.find_first_of("/\\") == std::string::npos ? "./" + path : path;
  return true;
}

void PluginLoader::Unload() {
  if (!library_) return;
  // Must come before CloseLibrary, because plugMain_ points into the library. Instances are not
  // tracked here, so the caller has to end them before unloading.
  if (initialised_) Deinitialise();
  CloseLibrary(library_);
  library_ = nullptr;
  plugMain_ = nullptr;
  setLogCallback_ = nullptr;
  path_.clear();
  initialised_ = false;
}

// Needs a loaded library: plugMain_ is null after Unload and is not checked here.
FFMixed PluginLoader::Call(FFUInt32 code, FFMixed input, void* instance) const {
  return plugMain_(code, input, instance);
}

FFMixed PluginLoader::CallUInt(FFUInt32 code, FFUInt32 value, void* instance) const {
  return Call(code, FFMixedUInt(value), instance);
}

FFMixed PluginLoader::CallPointer(FFUInt32 code, const void* pointer, void* instance) const {
  return Call(code, FFMixedPointer(pointer), instance);
}

// Hands out the plugin's own record without copying it, so read it before Unload.
const PluginInfoStruct* PluginLoader::Info() const {
  const FFMixed result = CallUInt(FF_GET_INFO, 0);
  return IsFailedPointer(result) ? nullptr : static_cast<const PluginInfoStruct*>(result.PointerValue);
}

const PluginExtendedInfoStruct* PluginLoader::ExtendedInfo() const {
  const FFMixed result = CallUInt(FF_GET_EXTENDED_INFO, 0);
  return IsFailedPointer(result) ? nullptr
                                 : static_cast<const PluginExtendedInfoStruct*>(result.PointerValue);
}

bool PluginLoader::Initialise() {
  if (CallUInt(FF_INITIALISE_V2, 0).UIntValue != FF_SUCCESS) return false;
  initialised_ = true;
  return true;
}

bool PluginLoader::Deinitialise() {
  // Cleared before the call, so Unload does not deinitialise a second time even when the plugin
  // answers with a failure.
  initialised_ = false;
  return CallUInt(FF_DEINITIALISE, 0).UIntValue == FF_SUCCESS;
}

// Returns the raw reply, so a caller sees FF_FAIL as a plain number and has to tell it apart
// itself.
FFUInt32 PluginLoader::Capability(FFUInt32 capability) const {
  return CallUInt(FF_GET_PLUGIN_CAPS, capability).UIntValue;
}

std::optional<FFUInt32> PluginLoader::ParameterCount() const {
  const FFMixed result = CallUInt(FF_GET_NUM_PARAMETERS, 0);
  if (IsFailedUInt(result)) return std::nullopt;
  return result.UIntValue;
}

std::optional<std::string> PluginLoader::ParameterName(FFUInt32 index) const {
  const FFMixed result = CallUInt(FF_GET_PARAMETER_NAME, index);
  if (IsFailedPointer(result)) return std::nullopt;
  return std::string(static_cast<const char*>(result.PointerValue));
}

std::optional<float> PluginLoader::ParameterDefault(FFUInt32 index) const {
  const FFMixed result = CallUInt(FF_GET_PARAMETER_DEFAULT, index);
  if (IsFailedUInt(result)) return std::nullopt;
  return FloatFromBits(result.UIntValue);
}

// Sends the same code as ParameterDefault but reads the reply as a pointer. Call it only for text
// and file parameters, since the float bits of another kind would be taken for an address.
std::optional<std::string> PluginLoader::ParameterDefaultText(FFUInt32 index) const {
  const FFMixed result = CallUInt(FF_GET_PARAMETER_DEFAULT, index);
  if (IsFailedPointer(result)) return std::nullopt;
  return std::string(static_cast<const char*>(result.PointerValue));
}

std::optional<FFUInt32> PluginLoader::ParameterType(FFUInt32 index) const {
  const FFMixed result = CallUInt(FF_GET_PARAMETER_TYPE, index);
  if (IsFailedUInt(result)) return std::nullopt;
  return result.UIntValue;
}

std::optional<ParamRange> PluginLoader::ParameterRange(FFUInt32 index) const {
  // The plugin answers by writing into this struct; the return value only says whether it did.
  // Zeroing it first gives min and max a defined value.
  GetRangeStruct request{};
  request.parameterNumber = index;
  if (CallPointer(FF_GET_RANGE, &request).UIntValue != FF_SUCCESS) return std::nullopt;
  return ParamRange{request.range.min, request.range.max};
}

std::optional<FFUInt32> PluginLoader::ElementCount(FFUInt32 index, void* instance) const {
  const FFMixed result = CallUInt(FF_GET_NUM_PARAMETER_ELEMENTS, index, instance);
  if (IsFailedUInt(result)) return std::nullopt;
  return result.UIntValue;
}

std::optional<std::string> PluginLoader::ElementName(FFUInt32 index, FFUInt32 element,
                                                     void* instance) const {
  GetParameterElementNameStruct request{index, element};
  const FFMixed result = CallPointer(FF_GET_PARAMETER_ELEMENT_NAME, &request, instance);
  if (IsFailedPointer(result)) return std::nullopt;
  return std::string(static_cast<const char*>(result.PointerValue));
}

std::optional<float> PluginLoader::ElementValue(FFUInt32 index, FFUInt32 element,
                                                void* instance) const {
  GetParameterElementValueStruct request{index, element};
  const FFMixed result = CallPointer(FF_GET_PARAMETER_ELEMENT_VALUE, &request, instance);
  if (IsFailedUInt(result)) return std::nullopt;
  return FloatFromBits(result.UIntValue);
}

// The handle belongs to the caller, who passes it to the instance calls and finally to
// Deinstantiate, while the library is still loaded.
void* PluginLoader::Instantiate(const FFGLViewportStruct& viewport) const {
  const FFMixed result = CallPointer(FF_INSTANTIATE_GL, &viewport);
  return IsFailedPointer(result) ? nullptr : result.PointerValue;
}

bool PluginLoader::Deinstantiate(void* instance) const {
  return CallUInt(FF_DEINSTANTIATE_GL, 0, instance).UIntValue == FF_SUCCESS;
}

namespace {
// Codes 51 and 50: the plugin copies at most bufferSize bytes into the
// host's buffer (the display name terminated, the group not); one spare
// zero byte past them keeps the text terminated either way.
std::optional<std::string> StringCall(const PluginLoader& plugin, FFUInt32 code, FFUInt32 index,
                                      FFUInt32 bufferSize, void* instance) {
  if (bufferSize == 0) return std::nullopt;
  // Widening before adding one keeps the largest 32-bit bufferSize from wrapping to an empty
  // buffer where size_t is 64 bits.
  std::vector<char> buffer(static_cast<size_t>(bufferSize) + 1, '\0');
  GetStringStruct request{};
  request.parameterNumber = index;
  request.stringBuffer.address = buffer.data();
  request.stringBuffer.maxToWrite = bufferSize;
  if (plugin.CallPointer(code, &request, instance).UIntValue != FF_SUCCESS) return std::nullopt;
  return std::string(buffer.data());
}
}  // namespace

std::optional<std::string> PluginLoader::DisplayName(void* instance, FFUInt32 index,
                                                     FFUInt32 bufferSize) const {
  return StringCall(*this, FF_GET_PARAMETER_DISPLAY_NAME, index, bufferSize, instance);
}

std::optional<std::string> PluginLoader::Group(FFUInt32 index, FFUInt32 bufferSize) const {
  return StringCall(*this, FF_GET_PARAMETER_GROUP, index, bufferSize, nullptr);
}

std::optional<bool> PluginLoader::Visible(FFUInt32 index, void* instance) const {
  const FFMixed result = CallUInt(FF_GET_PARAMETER_VISIBILITY, index, instance);
  // Tested first because FF_FAIL is itself nonzero and would otherwise read as visible.
  if (result.UIntValue == FF_FAIL) return std::nullopt;
  return result.UIntValue != 0;
}

// Works in two calls: the first offers no room and learns the number of events waiting, the second
// fetches them into a buffer of that size. No events gives an empty list; null means the plugin
// refused one of the calls.
std::optional<std::vector<std::pair<FFUInt32, std::uint64_t>>> PluginLoader::TakeEvents(void* instance) const {
  GetParamEventsStruct ask{0, nullptr};
  if (CallPointer(FF_GET_PARAMETER_EVENTS, &ask, instance).UIntValue != FF_SUCCESS) return std::nullopt;
  std::vector<std::pair<FFUInt32, std::uint64_t>> events;
  if (ask.numEvents == 0) return events;
  // The count comes from the plugin, so the allocation is capped: a reported 5000 gives room for
  // 4096 records, and this call returns no more than those.
  std::vector<ParamEventStruct> records(std::min<FFUInt32>(ask.numEvents, 4096));
  GetParamEventsStruct take{static_cast<FFUInt32>(records.size()), records.data()};
  if (CallPointer(FF_GET_PARAMETER_EVENTS, &take, instance).UIntValue != FF_SUCCESS) return std::nullopt;
  // The plugin may change numEvents during the second call, so the loop is bounded by the buffer
  // as well as by that count.
  for (FFUInt32 i = 0; i < take.numEvents && i < records.size(); ++i)
    events.emplace_back(records[i].paramNumber, records[i].eventFlags);
  return events;
}

// Sends the float's bit pattern, not a converted integer; GetParameter undoes this on the way
// back.
bool PluginLoader::SetParameter(void* instance, FFUInt32 index, float value) const {
  return SetParameterBits(instance, index, FloatBits(value));
}

bool PluginLoader::SetParameterBits(void* instance, FFUInt32 index, FFUInt32 bits) const {
  SetParameterStruct request{};
  request.ParameterNumber = index;
  request.NewParameterValue = FFMixedUInt(bits);
  return CallPointer(FF_SET_PARAMETER, &request, instance).UIntValue == FF_SUCCESS;
}

std::optional<float> PluginLoader::GetParameter(void* instance, FFUInt32 index) const {
  const FFMixed result = CallUInt(FF_GET_PARAMETER, index, instance);
  if (IsFailedUInt(result)) return std::nullopt;
  return FloatFromBits(result.UIntValue);
}

std::optional<std::string> PluginLoader::ParameterDisplay(void* instance, FFUInt32 index) const {
  const FFMixed result = CallUInt(FF_GET_PARAMETER_DISPLAY, index, instance);
  if (IsFailedPointer(result)) return std::nullopt;
  return std::string(static_cast<const char*>(result.PointerValue));
}

// The plugin receives the address of this local copy, which is valid only during the call.
bool PluginLoader::SetTime(void* instance, double seconds) const {
  return CallPointer(FF_SET_TIME, &seconds, instance).UIntValue == FF_SUCCESS;
}

bool PluginLoader::SetBeatInfo(void* instance, float bpm, float barPhase) const {
  SetBeatinfoStruct beat{bpm, barPhase};
  return CallPointer(FF_SET_BEAT_INFO, &beat, instance).UIntValue == FF_SUCCESS;
}

bool PluginLoader::Resize(void* instance, const FFGLViewportStruct& viewport) const {
  return CallPointer(FF_RESIZE, &viewport, instance).UIntValue == FF_SUCCESS;
}

bool PluginLoader::ProcessOpenGL(void* instance, ProcessOpenGLStruct& frame) const {
  return CallPointer(FF_PROCESS_OPENGL, &frame, instance).UIntValue == FF_SUCCESS;
}

// The export is optional, so false means that the plugin has no SetLogCallback, not that loading
// failed.
bool PluginLoader::SetLogCallback(LogCallbackFn callback) const {
  if (!setLogCallback_) return false;
  setLogCallback_(callback);
  return true;
}

}  // namespace fxhost
