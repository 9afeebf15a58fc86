/*
 * Turns a test's settings into an effect: parameters and optional services are registered first,
 * and the shader source is handed over last.
 */
#include "TestEffects.h"

TestEffect::TestEffect(const TestEffectConfig& config) {
  for (const auto& name : config.ownRangeParams)
    AddParam(ffglqs::ParamRange::Create(name, 0.5f, {0.0f, 1.0f}));
  if (config.rawOutput) KeepRawOutput();
  if (config.historyFrames > 0) EnableHistory(config.historyFrames, config.historyScale, config.historyDelay);
  if (config.enablePre)
    EnablePre(config.preScale, config.prePixelBudget, config.preFixedWidth, config.preFixedHeight);
  if (config.enableState) EnableState(config.stateScale, config.stateIterations);
  const ffglex::ShaderText source = config.sourceName.empty()
                                        ? ffglex::ShaderText(config.source)
                                        : ffglex::ShaderText::Chunk(config.sourceName, config.source);
  setupEffect(source, config.make3D, config.autoMaterial, config.scopeKind);
}

TestEffect::~TestEffect() = default;

// Reads the effect's whole parameter list rather than the config, so a name's position in the
// result is its parameter index and parameters added elsewhere are included.
std::vector<std::string> TestEffect::ParamNames() const {
  std::vector<std::string> names;
  for (unsigned i = 0; i < GetNumParams(); ++i) names.push_back(GetParam(i)->GetName());
  return names;
}
