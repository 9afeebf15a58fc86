#pragma once
// The smallest effect our kit can make: it copies its input to the host
// framebuffer. It is the baseline the benchmarks measure Bloomvale against.
#include "kit/ffglqs/Effect.h"

class PassThrough : public ffglqs::Effect {
 public:
  PassThrough();
  ~PassThrough() override;
};
