// FXBase::setupEffect: the framework parameters, display names, derived flags
// and program assembly.
#include <algorithm>
#include <cmath>

#include "framework/FXBase.h"
#include "framework/ShaderAssembly.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

// Runs once the effect has added its own parameters and turned on its services. The order matters:
// ownsMotion has to be settled before AddFrameworkParams, which adds a Motion_Sens of its own and
// would make the lookup succeed, and the show rules need the finished parameter table.
void FXBase::setupEffect(const ffglex::ShaderText& effectSource, bool withMake3D, int withAutoMaterial,
                         int scopeKind) {
  // An effect that defines its own Motion_Sens handles motion itself.
  ownsMotion = FindParam("Motion_Sens") == nullptr;
  // An effect that reads the physics itself does not get the generic inertia.
  genericInertia = effectSource.Text().find("bodyVel") == std::string::npos &&
                   effectSource.Text().find("inertia") == std::string::npos;
  make3D = withMake3D;
  motionStage.SetOwned(ownsMotion);
  physicsStage.SetGenericInertia(genericInertia);
  // Values outside the range go to its nearer end, so 12 becomes 9 and -1 becomes 0.
  autoMaterial = std::clamp(withAutoMaterial, 0, 9);

  AddFrameworkParams(withMake3D, scopeKind);

  // Only the shown name changes: "Motion_Sens" is displayed as "Motion Sens", while FindParam and
  // IndexOf go on matching the name with its underscore.
  for (unsigned i = 0; i < GetNumParams(); ++i) {
    ffglqs::Param* param = GetParam(i);
    std::string shown = param->GetName();
    std::replace(shown.begin(), shown.end(), '_', ' ');
    param->SetDisplayName(shown);
  }

  FindShowRules(effectSource);

  shader_assembly::MainFlags flags;
  flags.genericInertia = genericInertia;
  flags.make3D = make3D;
  flags.motionReveal = ownsMotion;
  flags.brand = brand;
  flags.validOutput = !rawOutput;
  SetFragmentShader(shader_assembly::AssembleMain(effectSource, flags));
  // These sources are assembled only for services already on, so EnablePre and EnableState must be
  // called before setupEffect.
  if (servicesStage.PreEnabled()) preSource = shader_assembly::AssemblePre(effectSource);
  if (servicesStage.StateEnabled()) stateSource = shader_assembly::AssembleState(effectSource);
}

void FXBase::AddFrameworkParams(bool withMake3D, int scopeKind) {
  // The group is set first because the move hands the parameter over and leaves the pointer empty.
  const auto add = [this](std::unique_ptr<ffglqs::Param> param, const char* group) {
    param->SetGroup(group);
    AddParam(std::move(param));
  };
  if (ownsMotion) {
    add(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0), "Motion");
    add(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}), "Motion");
    add(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}), "Motion");
    add(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}), "Motion");
  }
  if (withMake3D) add(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}), "Look");
  add(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}), "Debris");
  add(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}), "Debris");
  add(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}), "Debris");
  // Element 0 has to stay "None": IsParamShown takes any other element as a chosen material.
  add(ParamOption::Create("Material",
                          {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                           "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"},
                          0),
      "Debris");
  add(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}), "Performer");
  add(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}), "Motion");
  // Scope kinds: 0 person keyed by alpha, 1 person keyed by luma, 2 full frame.
  add(ParamOption::Create("Scope", {"Full Frame", "Person"}, scopeKind == 2 ? 0 : 1), "Performer");
  // Scope kind 1 starts on "Luma Key"; kinds 0 and 2 both start on alpha. IsParamShown tests for
  // element 1, so "Luma Key" must keep its place.
  add(ParamOption::Create("Mask_Source", {"Alpha (ZelAlpha)", "Luma Key", "Person"}, scopeKind == 1 ? 1 : 0),
      "Performer");
  add(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}), "Performer");
  add(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0), "Output");
}

// A name that matches no parameter is ignored.
void FXBase::SetGroup(const char* name, const char* group) {
  if (ffglqs::Param* param = FindParam(name)) param->SetGroup(group);
}

namespace {
// Gives the first parameter with exactly this name, or -1, which callers must check before using
// it as an index.
int IndexOf(const CFFGLPluginManager& table, const char* name) {
  for (unsigned i = 0; i < table.GetNumParams(); ++i)
    if (table.GetParam(i)->GetName() == name) return static_cast<int>(i);
  return -1;
}

// An option's element as the frame reads it: rounded, halves away from zero;
// NaN reads as the first.
long Element(float option) {
  // The clamp below would let a NaN through, and lround has no defined result for one.
  if (std::isnan(option)) return 0;
  // The clamp keeps the rounded value within a long, even where that has 32 bits.
  return std::lround(std::clamp(static_cast<double>(option), -1e6, 1e6));
}
}  // namespace

// Looks the indices and rules up once, so that IsParamShown needs no name searches. It must run
// again if parameters are reordered, as the stored indices would then point at others.
void FXBase::FindShowRules(const ffglex::ShaderText& effectSource) {
  maskSourceIndex = IndexOf(*this, "Mask_Source");
  materialIndex = IndexOf(*this, "Material");
  motionModeIndex = ownsMotion ? IndexOf(*this, "Motion_Mode") : -1;
  // This is a plain text search, so a mention in a comment or inside a longer name counts as a
  // read too.
  effectReadsMotion = effectSource.Text().find("motionField") != std::string::npos ||
                      effectSource.Text().find("motionAt") != std::string::npos;
  // Every parameter starts out shown; the table below only adds conditions to the names it lists.
  shownWhen.assign(GetNumParams(), ShownWhen::Always);
  const std::pair<const char*, ShownWhen> rules[] = {
      {"Luma_Key", ShownWhen::LumaKeyed},        {"Debris", ShownWhen::MaterialChosen},
      {"Collide", ShownWhen::MaterialChosen},    {"Ground", ShownWhen::MaterialChosen},
      {"Motion", ShownWhen::MotionMode},         {"Motion_Sens", ShownWhen::MotionFieldRead},
      {"Motion_Decay", ShownWhen::MotionFieldRead},
  };
  for (const auto& [name, when] : rules) {
    const int index = IndexOf(*this, name);
    const bool motionRule = when == ShownWhen::MotionMode || when == ShownWhen::MotionFieldRead;
    // Without ownsMotion, parameters with these motion names belong to the effect and stay shown.
    // Names that are not in the table are skipped.
    if (index >= 0 && (!motionRule || ownsMotion)) shownWhen[static_cast<size_t>(index)] = when;
  }
}

// Decides from the current parameter values on each call, so the answer changes as soon as a
// controlling option does.
bool FXBase::IsParamShown(unsigned index) const {
  if (index >= GetNumParams()) return false;
  // A parameter added after FindShowRules has no rule yet and is shown.
  if (index >= shownWhen.size()) return true;
  const auto valueOf = [this](int at) { return at >= 0 ? GetParam(static_cast<unsigned>(at))->GetValue() : 0.0f; };
  const bool motionMode = motionModeIndex >= 0 && valueOf(motionModeIndex) > 0.5f;
  const bool materialChosen = materialIndex >= 0 && Element(valueOf(materialIndex)) != 0;
  switch (shownWhen[index]) {
    case ShownWhen::Always:
      return true;
    case ShownWhen::LumaKeyed:
      // With Mask_Source at 1.4 the element is 1 and Luma_Key shows; at 1.5 it is 2 and Luma_Key
      // is hidden. Without a Mask_Source there is nothing to hide it by.
      return maskSourceIndex < 0 || Element(valueOf(maskSourceIndex)) == 1;
    case ShownWhen::MaterialChosen:
      return materialIndex < 0 || materialChosen;
    case ShownWhen::MotionMode:
      return motionMode;
    case ShownWhen::MotionFieldRead:
      // Motion mode is not the only reason to show these: a chosen material or an effect that
      // reads the motion field is enough while the mode is "No Motion".
      return motionMode || materialChosen || effectReadsMotion;
  }
  return true;
}

void FXBase::EnableHistory(int frameCount, float scale, float delaySeconds) {
  servicesStage.EnableHistory(frameCount, scale, delaySeconds);
}

void FXBase::EnablePre(float scale, int pixelBudget, int fixedWidth, int fixedHeight) {
  // The braces fill pre_pass::Config by position, so this order must follow the order of its
  // members.
  servicesStage.EnablePre({scale, pixelBudget, fixedWidth, fixedHeight});
}

void FXBase::EnableState(float scale, int iterations) { servicesStage.EnableState(scale, iterations); }
