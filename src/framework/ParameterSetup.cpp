// FXBase::setupEffect: the framework parameters, display names, derived flags
// and program assembly.
#include <algorithm>

#include "framework/FXBase.h"
#include "framework/ShaderAssembly.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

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
  autoMaterial = std::clamp(withAutoMaterial, 0, 9);

  AddFrameworkParams(withMake3D, scopeKind);

  for (unsigned i = 0; i < GetNumParams(); ++i) {
    ffglqs::Param* param = GetParam(i);
    std::string shown = param->GetName();
    std::replace(shown.begin(), shown.end(), '_', ' ');
    param->SetDisplayName(shown);
  }

  shader_assembly::MainFlags flags;
  flags.genericInertia = genericInertia;
  flags.make3D = make3D;
  flags.motionReveal = ownsMotion;
  flags.brand = brand;
  flags.validOutput = !rawOutput;
  SetFragmentShader(shader_assembly::AssembleMain(effectSource, flags));
  if (servicesStage.PreEnabled()) preSource = shader_assembly::AssemblePre(effectSource);
  if (servicesStage.StateEnabled()) stateSource = shader_assembly::AssembleState(effectSource);
}

void FXBase::AddFrameworkParams(bool withMake3D, int scopeKind) {
  if (ownsMotion) {
    AddParam(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
    AddParam(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
  }
  if (withMake3D) AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
  AddParam(ParamOption::Create("Material",
                               {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water",
                                "Viscous", "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"},
                               0));
  AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
  // Scope kinds: 0 person keyed by alpha, 1 person keyed by luma, 2 full frame.
  AddParam(ParamOption::Create("Scope", {"Full Frame", "Person"}, scopeKind == 2 ? 0 : 1));
  AddParam(ParamOption::Create("Mask_Source", {"Alpha (ZelAlpha)", "Luma Key", "Person"},
                               scopeKind == 1 ? 1 : 0));
  AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
  AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));
}

void FXBase::EnableHistory(int frameCount, float scale, float delaySeconds) {
  servicesStage.EnableHistory(frameCount, scale, delaySeconds);
}

void FXBase::EnablePre(float scale, int pixelBudget, int fixedWidth, int fixedHeight) {
  servicesStage.EnablePre({scale, pixelBudget, fixedWidth, fixedHeight});
}

void FXBase::EnableState(float scale, int iterations) { servicesStage.EnableState(scale, iterations); }
