#pragma once
// Zel Bloomvale: grades the performer through a palette, grows flowers along
// the body's edge and lets petals fall. The look lives in bloomvale.glsl and
// bloomvale_flower.glsl; the framework runs it. Before each main pass the
// flower tables (FlowerCells) list which flower heads reach which pixels, and
// the main pass is drawn in parts (SplitMainPass): decorated tiles with the
// whole program, the rest without the decoration code, and tiles that
// provably stay transparent (QuietTiles) by a clear.
#include <string>

#include "effects/bloomvale/FlowerCells.h"
#include "effects/bloomvale/SplitMainPass.h"
#include "framework/FXBase.h"
#include "framework/QuietTiles.h"

class Bloomvale : public FXBase {
 public:
  Bloomvale();
  ~Bloomvale() override;

 protected:
  // With another definition of flowerHeads (tests compare against a plain search).
  explicit Bloomvale(const ffglex::ShaderText& flowerHeadsSource);
  // Whether the main pass is drawn in parts (else as one draw), and whether
  // quiet tiles are left to a clear (else drawn by the program like the rest).
  bool splitMainPass = true;
  bool quietTilesOn = true;
  // The last frame's table of shown tiles (0: none, every tile was shown).
  GLuint ShownTiles() const { return shownTiles; }

  FFResult Init() override;
  void Clean() override;
  void PrepareMainPass(const MainPassSetup& setup) override;
  void BeforeMainDraw() override;
  void DrawMain() override;
  void AfterMainDraw() override;

 private:
  bloomvale::FlowerCells flowers;
  bloomvale::SplitMainPass split;
  QuietTiles quietTiles;
  GLuint shownTiles = 0;  // this frame's (0: every tile shown)
};
