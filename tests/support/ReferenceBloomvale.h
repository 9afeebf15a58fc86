#pragma once
// Bloomvale as a plain per-pixel search draws it: every pixel works out the
// flower cells around its own, `searchRadius` cells each way, and the main
// pass is one draw of one program. Radius 1 is the 3 x 3 search of a head
// that stays in its cell; 3 reaches heads the body moved about two cells.
// The product (per-frame cell tables, tile lists, split main pass) must draw
// exactly what a search wide enough for every head draws.
#include "effects/bloomvale/Bloomvale.h"

class ReferenceBloomvale : public Bloomvale {
 public:
  explicit ReferenceBloomvale(int searchRadius);
  ~ReferenceBloomvale() override;
};
