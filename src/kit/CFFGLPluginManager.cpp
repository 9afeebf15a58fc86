/*
 * Owns the parameter table and answers lookups by index, name and capability. A value change
 * compares which parameters are shown before and after it and flags those that differ; TakeEvents
 * later hands the flags out and clears them. One lock covers noting, counting and taking events,
 * so they may happen on different threads.
 */
#include "kit/CFFGLPluginManager.h"

ffglqs::Param* CFFGLPluginManager::GetParam(unsigned index) const {
  return index < params.size() ? params[index].get() : nullptr;
}

ffglqs::Param* CFFGLPluginManager::FindParam(const std::string& name) const {
  for (const auto& param : params)
    if (param->GetName() == name) return param.get();
  return nullptr;
}

unsigned CFFGLPluginManager::AddParam(std::unique_ptr<ffglqs::Param> param) {
  params.push_back(std::move(param));
  // The index is the position in the table, so the order of AddParam calls fixes the parameter
  // numbers.
  return static_cast<unsigned>(params.size() - 1);
}

FFUInt32 CFFGLPluginManager::GetPluginCaps(FFUInt32 capability) const {
  switch (capability) {
    case FF_CAP_SET_TIME:
      return timeSupported ? FF_TRUE : FF_FALSE;
    case FF_CAP_MINIMUM_INPUT_FRAMES:
      return minInputs;
    case FF_CAP_MAXIMUM_INPUT_FRAMES:
      return maxInputs;
    case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
      return topLeftSupported ? FF_TRUE : FF_FALSE;
    default:
      return FF_FALSE;
  }
}

std::vector<bool> CFFGLPluginManager::ShownNow() const {
  std::vector<bool> shown(params.size());
  for (unsigned i = 0; i < params.size(); ++i) shown[i] = IsParamShown(i);
  return shown;
}

void CFFGLPluginManager::SetValueNotingEvents(ffglqs::Param& param, float value) {
  // IsParamShown runs while this lock is held, so an override must not call the event methods,
  // which would lock the same mutex again.
  const std::lock_guard<std::mutex> hold(eventsLock);
  // The first baseline must be taken before the value is stored, or the visibility this change
  // alters would go unnoticed. Later changes reuse the list saved at the end.
  if (shownBefore.empty()) shownBefore = ShownNow();
  param.SetValue(value);
  const std::vector<bool> shown = ShownNow();
  if (pendingFlags.size() != shown.size()) pendingFlags.resize(shown.size(), 0);
  // Flags add up until taken: a parameter hidden and then shown again before a drain still yields
  // one event.
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] != shownBefore[i]) pendingFlags[i] |= FF_EVENT_FLAG_VISIBILITY;
  shownBefore = shown;
}

unsigned CFFGLPluginManager::PendingEventCount() const {
  const std::lock_guard<std::mutex> hold(eventsLock);
  unsigned count = 0;
  for (const std::uint64_t flags : pendingFlags) count += flags != 0 ? 1 : 0;
  return count;
}

unsigned CFFGLPluginManager::TakeEvents(ParamEventStruct* out, unsigned room) {
  const std::lock_guard<std::mutex> hold(eventsLock);
  unsigned written = 0;
  // Events that do not fit stay flagged. With 5 pending and room for 2, the two lowest indices go
  // out and 3 wait for the next call.
  for (size_t i = 0; i < pendingFlags.size() && written < room; ++i) {
    if (pendingFlags[i] == 0) continue;
    out[written].paramNumber = static_cast<FFUInt32>(i);
    out[written].eventFlags = pendingFlags[i];
    pendingFlags[i] = 0;
    ++written;
  }
  return written;
}
