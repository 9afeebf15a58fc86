/*
 * Chooses between array and flat storage for each tensor. LayoutRule::For decides from shape and
 * role alone, so the planner can ask it before a plan exists; DecideLayouts later derives the
 * roles from the finished plan and asks the same rule.
 */
#include "person/plan/Layouts.h"

#include "person/plan/PassPlan.h"

namespace person {

TensorLayout LayoutRule::For(const Shape& shape, ValueRole role) const {
  TensorLayout layout;
  // Tested before the settings, so the picture stays flat even when flatMaxTexels is 0.
  if (role == ValueRole::kPicture) return {true, shape.width};
  if (role == ValueRole::kOutput || settings.flatMaxTexels <= 0) return layout;
  // Rounds up to whole tiles: width 65 gives stride 128.
  const int stride = (shape.width + kTileWidth - 1) / kTileWidth * kTileWidth;
  const bool small = shape.width * shape.height <= settings.flatMaxTexels;
  if ((small || (settings.flatDepthwise && role == ValueRole::kDepthwiseOutput)) &&
      stride * shape.Slices() <= kMaxFlatWidth)
    layout = {true, stride};
  return layout;
}

std::vector<TensorLayout> DecideLayouts(const PassPlan& plan, const LayoutRule& rule) {
  std::vector<bool> depthwiseOutput(plan.values.size(), false);
  for (const Pass& pass : plan.passes)
    if (pass.kind == PassKind::kDepthwise) depthwiseOutput[static_cast<size_t>(pass.output)] = true;
  std::vector<TensorLayout> layouts(plan.values.size());
  for (size_t v = 0; v < plan.values.size(); ++v) {
    const int value = static_cast<int>(v);
    // Order matters: an output written by a depthwise pass still counts as kOutput.
    const ValueRole role = value == plan.input    ? ValueRole::kPicture
                           : value == plan.output ? ValueRole::kOutput
                           : depthwiseOutput[v]   ? ValueRole::kDepthwiseOutput
                                                  : ValueRole::kOther;
    layouts[v] = rule.For(plan.values[v], role);
  }
  return layouts;
}

}  // namespace person
