#pragma once
// Small effects built on FXBase for tests: their own parameters, source and
// setup choices are given by the test.
#include <string>
#include <vector>

#include "framework/FXBase.h"

struct TestEffectConfig {
  std::vector<std::string> ownRangeParams;  // range 0..1, default 0.5
  std::string source = "void main()\n{\n    fragColor = srcPM(i_uv / maxUV);\n}\n";
  bool make3D = false;
  int autoMaterial = 0;
  int scopeKind = 0;
  bool enablePre = false;
  bool enableState = false;
};

class TestEffect : public FXBase {
 public:
  explicit TestEffect(const TestEffectConfig& config);
  ~TestEffect() override;

  std::vector<std::string> ParamNames() const;
};
