#pragma once
// PluginLoader: opens an FFGL 2.x plugin library and talks to it through its
// exported plugMain only, the way any host does. Nothing of the plugin's own
// code is linked in; the wire records come from the protocol header.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/FFGLTypes.h"

namespace fxhost {

using PlugMainFn = FFMixed (*)(FFUInt32 code, FFMixed input, void* instance);
using LogCallbackFn = void (*)(const char* message);
using SetLogCallbackFn = void (*)(LogCallbackFn callback);

// A pointer result fails as null or as FF_FAIL (0xFFFFFFFF) in the whole value.
bool IsFailedPointer(const FFMixed& result);

struct ParamRange {
  float min = 0.0f;
  float max = 0.0f;
};

class PluginLoader {
 public:
  PluginLoader() = default;
  ~PluginLoader();
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;

  // dlopen the library and resolve its exports (a bare file name is taken
  // relative to the working directory). Returns false with the reason
  // in *error (when given) if the file cannot be loaded or lacks plugMain.
  bool Load(const std::string& path, std::string* error = nullptr);
  // Deinitialises (when this loader initialised the plugin) and closes it.
  void Unload();

  bool IsLoaded() const { return plugMain_ != nullptr; }
  const std::string& Path() const { return path_; }
  bool HasSetLogCallback() const { return setLogCallback_ != nullptr; }
  bool IsInitialised() const { return initialised_; }

  // The raw entry point. Must only be called while loaded.
  FFMixed Call(FFUInt32 code, FFMixed input, void* instance = nullptr) const;
  FFMixed CallUInt(FFUInt32 code, FFUInt32 value, void* instance = nullptr) const;
  FFMixed CallPointer(FFUInt32 code, const void* pointer, void* instance = nullptr) const;

  // Global calls.
  const PluginInfoStruct* Info() const;                      // 0
  const PluginExtendedInfoStruct* ExtendedInfo() const;      // 13
  bool Initialise();                                         // 34
  bool Deinitialise();                                       // 2
  FFUInt32 Capability(FFUInt32 capability) const;            // 10, raw answer
  std::optional<FFUInt32> ParameterCount() const;            // 4
  std::optional<std::string> ParameterName(FFUInt32 index) const;      // 5
  std::optional<float> ParameterDefault(FFUInt32 index) const;         // 6 (float kinds)
  std::optional<std::string> ParameterDefaultText(FFUInt32 index) const;  // 6 (text kinds)
  std::optional<FFUInt32> ParameterType(FFUInt32 index) const;         // 15
  std::optional<ParamRange> ParameterRange(FFUInt32 index) const;      // 41
  std::optional<FFUInt32> ElementCount(FFUInt32 index, void* instance = nullptr) const;  // 31
  std::optional<std::string> ElementName(FFUInt32 index, FFUInt32 element,
                                         void* instance = nullptr) const;               // 35
  std::optional<float> ElementValue(FFUInt32 index, FFUInt32 element,
                                    void* instance = nullptr) const;                    // 36
  // The group's name (at most bufferSize bytes; the plugin writes no terminator).
  std::optional<std::string> Group(FFUInt32 index, FFUInt32 bufferSize = 64) const;  // 50
  // Shown (true) or hidden; with an instance its current state, else the default.
  std::optional<bool> Visible(FFUInt32 index, void* instance = nullptr) const;  // 45
  // The pending parameter events of an instance (each drained), as
  // {parameter, flags}; null when the call fails.
  std::optional<std::vector<std::pair<FFUInt32, std::uint64_t>>> TakeEvents(void* instance) const;  // 46

  // Instance calls.
  void* Instantiate(const FFGLViewportStruct& viewport) const;  // 18; null on failure
  bool Deinstantiate(void* instance) const;                     // 19
  std::optional<std::string> DisplayName(void* instance, FFUInt32 index,
                                         FFUInt32 bufferSize = 64) const;  // 51
  bool SetParameter(void* instance, FFUInt32 index, float value) const;  // 8
  bool SetParameterBits(void* instance, FFUInt32 index, FFUInt32 bits) const;
  std::optional<float> GetParameter(void* instance, FFUInt32 index) const;             // 9
  std::optional<std::string> ParameterDisplay(void* instance, FFUInt32 index) const;  // 7
  bool SetTime(void* instance, double seconds) const;                               // 20
  bool SetBeatInfo(void* instance, float bpm, float barPhase) const;                // 38
  bool Resize(void* instance, const FFGLViewportStruct& viewport) const;            // 23
  bool ProcessOpenGL(void* instance, ProcessOpenGLStruct& frame) const;             // 17

  // Installs (or with null, removes) the plugin's host log callback.
  bool SetLogCallback(LogCallbackFn callback) const;

 private:
  void* library_ = nullptr;
  PlugMainFn plugMain_ = nullptr;
  SetLogCallbackFn setLogCallback_ = nullptr;
  std::string path_;
  bool initialised_ = false;
};

}  // namespace fxhost
