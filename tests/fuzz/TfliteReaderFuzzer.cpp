// libFuzzer harness over the person model reader: every input is a model
// file's bytes. Reading must end in a network or a refusal with a reason, and
// a network must plan into passes or be refused the same way; a network that
// plans must only read what earlier passes wrote. No GL: the GPU side takes
// only what the plan holds. Built with AddressSanitizer and
// UndefinedBehaviorSanitizer; the seed corpus holds the real model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "person/model/Network.h"
#include "person/plan/PassPlan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  person::Network network;
  std::string error;
  if (!person::ReadNetwork(data, size, network, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  // Planned as the GPU side may plan it: with and without squeeze-excite pairs joined.
  for (const bool joinSqueezeExcite : {false, true}) {
    person::PassPlan plan;
    if (!person::PlanPasses(network, plan, error, joinSqueezeExcite)) {
      if (error.empty()) std::abort();
      return 0;
    }
    std::vector<bool> written(plan.values.size(), false);
    written.at(static_cast<size_t>(plan.input)) = true;
    for (const person::Pass& pass : plan.passes) {
      for (int value : {pass.read.a, pass.read.gate, pass.read.b, pass.residual})
        if (value >= 0 && !written.at(static_cast<size_t>(value))) std::abort();
      written.at(static_cast<size_t>(pass.output)) = true;
      if (person::GroupSlices(plan.values.at(static_cast<size_t>(pass.output)).Slices(),
                              person::WeightVec4PerSlice(pass), person::kMaxWeightVec4).perDraw < 1)
        std::abort();
    }
  }
  return 0;
}
