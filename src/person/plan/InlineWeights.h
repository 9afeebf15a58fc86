#pragma once
// The body of a layer program whose weights are written into its code: the
// function `accumulate` the shared chunk (person_tensor.glsl) calls, generated
// for one draw of one pass (its output slices), one statement per input read
// and output slice, every weight a literal. A compiler folds the literals
// into the multiply-adds; weights that are all zero (channels that do not
// fill a slice) leave their statement out.
#include <string>
#include <vector>

#include "person/plan/PassPlan.h"

namespace person {

// The block for the draw of `pass` that writes output slices sliceBase ..
// sliceBase + perDraw - 1, from the draw's weights (DrawWeights, in their one
// order). Only for convolutions (plain, depthwise, transposed).
std::string InlineWeightsBlock(const Pass& pass, int sliceBase, int perDraw, const std::vector<float>& weights);

}  // namespace person
