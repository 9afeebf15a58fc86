#pragma once
// Zel Bloomvale: grades the performer through a palette, grows flowers along
// the body's edge and lets petals fall. Everything visible lives in
// bloomvale.glsl; the framework runs it.
#include "framework/FXBase.h"

class Bloomvale : public FXBase {
 public:
  Bloomvale();
  ~Bloomvale() override;
};
