#pragma once
// Zel Bloomvale: grades the performer through a palette, grows flowers along
// the body's edge and lets petals fall. The look lives in bloomvale.glsl and
// bloomvale_flower.glsl; the framework runs it. Before each main pass the
// flower tables (FlowerCells) list which flower heads reach which pixels, and
// the main pass is drawn in two parts (SplitMainPass): decorated tiles with
// the whole program, the rest without the decoration code.
#include <string>

#include "effects/bloomvale/FlowerCells.h"
#include "effects/bloomvale/SplitMainPass.h"
#include "framework/FXBase.h"

class Bloomvale : public FXBase {
 public:
  Bloomvale();
  ~Bloomvale() override;

 protected:
  // With another definition of flowerHeads (tests compare against a plain search).
  explicit Bloomvale(const std::string& flowerHeadsSource);
  // Whether the main pass is drawn in two parts (else as one draw).
  bool splitMainPass = true;

  FFResult Init() override;
  void Clean() override;
  void PrepareMainPass(const MainPassSetup& setup) override;
  void BeforeMainDraw() override;
  void DrawMain() override;
  void AfterMainDraw() override;

 private:
  bloomvale::FlowerCells flowers;
  bloomvale::SplitMainPass split;
};
