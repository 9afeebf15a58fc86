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

  // Hosts ask from a handful of threads; past that many, the oldest thread's
  // buffers are reused.
  constexpr size_t kMostThreads = 16;
  const std::thread::id caller = std::this_thread::get_id();
  const std::lock_guard<std::mutex> hold(displayLock);
  auto own = std::find_if(displayTexts.begin(), displayTexts.end(),
                          [&](const ThreadDisplayTexts& entry) { return entry.thread == caller; });
  if (own == displayTexts.end()) {
    if (displayTexts.size() < kMostThreads) {
      displayTexts.push_back({caller, std::vector<DisplayText>(GetNumParams())});
      own = displayTexts.end() - 1;
    } else {
      std::rotate(displayTexts.begin(), displayTexts.begin() + 1, displayTexts.end());
      own = displayTexts.end() - 1;
      own->thread = caller;
    }
  }
  DisplayText& buffer = own->texts[index];
  const size_t length = std::min(text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), length);
  buffer[length] = '\0';
  return buffer.data();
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
