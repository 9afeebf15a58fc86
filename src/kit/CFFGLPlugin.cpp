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
  param->SetValue(value);
  return FF_SUCCESS;
}

float CFFGLPlugin::GetFloatParameter(unsigned index) const {
  const ffglqs::Param* param = GetParam(index);
  return param ? param->GetValue() : 0.0f;
}

FFResult CFFGLPlugin::SetTextParameter(unsigned index, const char* value) {
  ffglqs::Param* param = GetParam(index);
  if (!param || !param->IsTextKind()) return FF_FAIL;
  param->SetText(value ? value : "");
  return FF_SUCCESS;
}

const char* CFFGLPlugin::GetTextParameter(unsigned index) const {
  const ffglqs::Param* param = GetParam(index);
  return param && param->IsTextKind() ? param->GetText().c_str() : nullptr;
}

const char* CFFGLPlugin::GetParameterDisplay(unsigned index) {
  const ffglqs::Param* param = GetParam(index);
  if (!param) return nullptr;
  const std::string text = param->GetDisplayText();
  const size_t length = std::min(text.size(), sizeof displayBuffer - 1);
  std::memcpy(displayBuffer, text.data(), length);
  displayBuffer[length] = '\0';
  return displayBuffer;
}

FFResult CFFGLPlugin::SetTime(double time) {
  if (!std::isfinite(time)) return FF_FAIL;
  hostTime = time;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase) {
  if (!std::isfinite(newBpm) || !std::isfinite(newBarPhase)) return FF_FAIL;
  bpm = newBpm;
  barPhase = newBarPhase;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
  hostName = name ? name : "";
  hostVersion = version ? version : "";
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetSampleRate(unsigned rate) {
  sampleRate = rate;
  return FF_SUCCESS;
}
