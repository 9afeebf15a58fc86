#pragma once
// The one order of a draw's weights, which every storage keeps: the uniform
// buffer (a block per draw), the flat weight texture (a row per output
// slice: its bias, then its weights as for a draw of that slice alone) and
// the literals written into a program. The layer programs' loops read them
// at these indexes, in the order they sum them.
#include <vector>

#include "person/plan/PassPlan.h"

namespace person {

// A plain or transposed convolution (and a squeeze-excite pass's parts):
// per input slice s, tap t (row-major), output slice k of the draw's
// perDraw and output channel j, one vec4 over the input slice's channels.
inline int MatrixVec4(int s, int t, int k, int j, int taps, int perDraw) { return ((s * taps + t) * perDraw + k) * 4 + j; }
// A depthwise convolution: per output slice k and tap t, one vec4 over the slice's channels.
inline int DepthwiseVec4(int k, int t, int taps) { return k * taps + t; }

// The weights of output slices sliceBase .. sliceBase + perDraw - 1 of a
// convolution pass (zeros beyond the channels), vec4 by vec4.
std::vector<float> DrawWeights(const Pass& pass, const Shape& out, int sliceBase, int perDraw);

// Appends a flat output's rows of `rowVec4` vec4s, one per output slice of
// `part`: the slice's bias, then its weights.
void AppendFlatRows(const Pass& part, const Shape& partOut, int rowVec4, std::vector<float>& rows);

}  // namespace person
