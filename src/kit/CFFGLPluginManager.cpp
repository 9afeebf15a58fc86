/*
 * Holds the parameter table, which only grows at its end, so an index returned by AddParam keeps
 * naming the same parameter, and answers capability queries from the declared settings.
 */
#include "kit/CFFGLPluginManager.h"

ffglqs::Param* CFFGLPluginManager::GetParam(unsigned index) const {
  return index < params.size() ? params[index].get() : nullptr;
}

ffglqs::Param* CFFGLPluginManager::FindParam(const std::string& name) const {
  // Searches in index order, so of two equal names the lower index wins.
  for (const auto& param : params)
    if (param->GetName() == name) return param.get();
  return nullptr;
}

unsigned CFFGLPluginManager::AddParam(std::unique_ptr<ffglqs::Param> param) {
  params.push_back(std::move(param));
  return static_cast<unsigned>(params.size() - 1);
}

FFUInt32 CFFGLPluginManager::GetPluginCaps(FFUInt32 capability) const {
  switch (capability) {
    case FF_CAP_SET_TIME:
      return timeSupported ? FF_TRUE : FF_FALSE;
    case FF_CAP_MINIMUM_INPUT_FRAMES:
      // The two input cases answer with a count, not a yes or no.
      return minInputs;
    case FF_CAP_MAXIMUM_INPUT_FRAMES:
      return maxInputs;
    case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
      return topLeftSupported ? FF_TRUE : FF_FALSE;
    default:
      return FF_FALSE;
  }
}
