/*
 * Holds what the host tells an instance: parameter values, viewport, time, beat and host details.
 * Setters that can refuse an input check it before storing anything, so after FF_FAIL the previous
 * value still stands. Parameter calls look their index up with GetParam and treat null as an
 * unknown parameter. Display texts take a separate route, through buffers that belong to the
 * calling thread.
 */
#include "kit/CFFGLPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
  if (!viewport) return FF_FAIL;
  hostViewport = *viewport;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::DeInitGL() { return FF_SUCCESS; }

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
  if (!viewport) return FF_FAIL;
  hostViewport = *viewport;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetFloatParameter(unsigned index, float value) {
  ffglqs::Param* param = GetParam(index);
  if (!param || param->IsTextKind() || !std::isfinite(value)) return FF_FAIL;
  // Storing through this call rather than directly on the parameter is what raises visibility
  // events when the new value shows or hides others.
  SetValueNotingEvents(*param, value);
  return FF_SUCCESS;
}

// An unknown index reads as 0, which a caller cannot tell from a stored 0.
float CFFGLPlugin::GetFloatParameter(unsigned index) const {
  const ffglqs::Param* param = GetParam(index);
  return param ? param->GetValue() : 0.0f;
}

FFResult CFFGLPlugin::SetTextParameter(unsigned index, const char* value) {
  ffglqs::Param* param = GetParam(index);
  if (!param || !param->IsTextKind()) return FF_FAIL;
  // Text is stored directly, so a text change notes no visibility events.
  param->SetText(value ? value : "");
  return FF_SUCCESS;
}

const char* CFFGLPlugin::GetTextParameter(unsigned index) const {
  const ffglqs::Param* param = GetParam(index);
  return param && param->IsTextKind() ? param->GetText().c_str() : nullptr;
}

namespace {

// Display texts live in storage of the calling thread, not of the instance:
// a text handed to one thread is never overwritten by another, and it stays
// readable when another thread releases the instance right after the call.
// Each thread keeps the texts of the eight instances it asked about last.
constexpr unsigned kDisplayInstances = 8;
// Index 70 lands in slot 70 % 64 = 6, so asking for it overwrites the text of parameter 6.
constexpr unsigned kDisplayParameters = 64;  // beyond, parameters share slots
struct DisplayTexts {
  const void* instance;
  unsigned long long lastUse;
  char texts[kDisplayParameters][17];  // 16 characters and the terminator
};
// Thread-local storage starts zeroed, so an unused slot has lastUse 0 and is taken before any used
// one, whose count is at least 1.
thread_local DisplayTexts t_displayTexts[kDisplayInstances];
thread_local unsigned long long t_displayUses;

// One pass finds either the instance's own slot or the least recently used one. If eight instances
// hold counts 1 to 8, a ninth takes over the slot with count 1. Old texts are not cleared, so the
// caller must write the buffer before handing it out.
char* DisplayBuffer(const void* instance, unsigned index) {
  DisplayTexts* slot = &t_displayTexts[0];
  for (DisplayTexts& candidate : t_displayTexts) {
    if (candidate.instance == instance) {
      slot = &candidate;
      break;
    }
    if (candidate.lastUse < slot->lastUse) slot = &candidate;
  }
  slot->instance = instance;
  slot->lastUse = ++t_displayUses;
  return slot->texts[index % kDisplayParameters];
}

}  // namespace

const char* CFFGLPlugin::GetParameterDisplay(unsigned index) {
  const ffglqs::Param* param = GetParam(index);
  if (!param) return nullptr;
  // This string ends with the call, so its characters have to be copied into the thread's buffer.
  const std::string text = param->GetDisplayText();
  char* buffer = DisplayBuffer(this, index);
  const size_t length = std::min<size_t>(text.size(), 16);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return buffer;
}

FFResult CFFGLPlugin::SetTime(double time) {
  if (!std::isfinite(time)) return FF_FAIL;
  hostTime = time;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase) {
  // Both numbers are checked before either is stored, so a bad phase cannot leave a new tempo
  // beside an old phase.
  if (!std::isfinite(newBpm) || !std::isfinite(newBarPhase)) return FF_FAIL;
  bpm = newBpm;
  barPhase = newBarPhase;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
  // A std::string must not be assigned a null pointer, so null becomes empty text.
  hostName = name ? name : "";
  hostVersion = version ? version : "";
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetSampleRate(unsigned rate) {
  sampleRate = rate;
  return FF_SUCCESS;
}
