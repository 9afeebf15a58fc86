#pragma once
// How each stored tensor of the person network lies in its texture, decided
// by a rule fixed before the passes are planned: the planner asks the same
// rule where a fusion depends on it (a squeeze-excite pass runs only into a
// flat output), so the plan and the layouts never disagree.
//
// Two layouts: an array texture (layer s holds channels 4s..4s+3), or flat,
// the slices side by side in one 2D texture, slice s at columns s*stride on.
// Small tensors are flat, and a depthwise convolution's output at any size
// (each of its slices reads only its own input slice, so an array draw of
// several slices shares no reads between them, and one flat draw takes them
// all); the network's picture is a flat tensor of one slice, its output a 2D
// texture of its own.
#include <vector>

#include "person/model/Network.h"
#include "person/plan/Limits.h"

namespace person {

struct PassPlan;

struct LayoutSettings {
  int flatMaxTexels = kFlatMaxTexels;  // 0: no tensor is flat (but the picture)
  bool flatDepthwise = true;           // a depthwise output is flat at any size
};

// What the rule knows of a value.
enum class ValueRole { kPicture, kOutput, kDepthwiseOutput, kOther };

struct TensorLayout {
  bool flat = false;
  int stride = 0;  // flat: the columns from one slice to the next
};

class LayoutRule {
 public:
  explicit LayoutRule(LayoutSettings chosen = {}) : settings(chosen) {}
  TensorLayout For(const Shape& shape, ValueRole role) const;
  bool AnyFlat() const { return settings.flatMaxTexels > 0; }

 private:
  LayoutSettings settings;
};

// Every value's layout (an unstored value's does not matter).
std::vector<TensorLayout> DecideLayouts(const PassPlan& plan, const LayoutRule& rule);

}  // namespace person
