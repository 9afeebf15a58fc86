#include "effects/bloomvale/Bloomvale.h"
#include "shaders/Shaders.h"


using ffglqs::ParamOption;
using ffglqs::ParamRange;

Bloomvale::Bloomvale() {
  AddParam(ParamOption::Create("Palette", {"Fire", "Rose", "Ice", "Violet", "Gold"}, 0));
  AddParam(ParamRange::Create("Flower_Size", 0.034f, {0.015f, 0.2f}));
  AddParam(ParamRange::Create("Flower_Density", 0.6f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Edge_Width", 0.45f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Spin", 0.25f, {0.0f, 3.0f}));
  AddParam(ParamRange::Create("Grade", 1.0f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Petals", 0.85f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Petal_Speed", 0.7f, {0.0f, 3.0f}));
  AddParam(ParamRange::Create("Wind", 0.35f, {-1.0f, 1.0f}));
  AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
  // Leaf Paper debris for "Auto"; the person is keyed by alpha.
  setupEffect(shaders::kBloomvaleSource, false, 2, 0);
}

Bloomvale::~Bloomvale() = default;
