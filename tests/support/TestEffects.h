#pragma once
// Small effects built on FXBase for tests: their own parameters, source and
// setup choices are given by the test.
#include <string>
#include <vector>

#include "framework/FXBase.h"

struct TestEffectConfig {
  std::vector<std::string> ownRangeParams;  // range 0..1, default 0.5
  std::string source = "void main()\n{\n    fragColor = srcPM(i_uv / maxUV);\n}\n";
  // The file name compile logs give the source's lines ("" : the source is
  // plain text, whose lines the logs call "<text>").
  std::string sourceName;
  bool make3D = false;
  int autoMaterial = 0;
  int scopeKind = 0;
  bool enablePre = false;
  bool enableState = false;
  // The optional services' settings (history is on with frames above 0).
  int historyFrames = 0;
  float historyScale = 0.5f;
  float historyDelay = 0.1f;
  float preScale = 0.5f;
  int prePixelBudget = 1036800;
  int preFixedWidth = 0, preFixedHeight = 0;
  float stateScale = 1.0f;
  int stateIterations = 1;
  // Test effects hand their values on unclamped, so tests can read values
  // beyond colour from a float target; false gives the product's valid output.
  bool rawOutput = true;
};

class TestEffect : public FXBase {
 public:
  explicit TestEffect(const TestEffectConfig& config);
  ~TestEffect() override;

  std::vector<std::string> ParamNames() const;
};
