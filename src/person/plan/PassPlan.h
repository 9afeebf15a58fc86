#pragma once
// How the layer list runs as GPU passes, decided without GL: which values are
// stored as tensors and which are only read through an expression, so that a
// residual add joins the convolution before it, and a channel gate, a second
// summand or a bilinear resize joins the reads of the passes after it. A mean
// runs in two stages (rows, then the column of row sums). Every pass writes
// one stored tensor, in groups of at most eight four-channel slices per draw.
#include <string>
#include <vector>

#include "person/model/Network.h"
#include "person/plan/Layouts.h"
#include "person/plan/Limits.h"

namespace person {

// What a pass reads as its input at a position: a, times the per-channel
// gate, plus b (itself resized to a's size when `bResize` is set), all
// resized bilinearly (half-pixel centres) from a's size to the read's size
// when `resize` is set. Or, with `meanCount`, the mean of a
// tensor from its row sums a (height x 1): the sum of a's column over the
// count (the second stage of a mean, read by the pass after it). Every named
// value is stored.
struct PassRead {
  int a = -1;
  int gate = -1;  // a 1 x 1 x channels value, or -1
  int b = -1;     // a value of a's shape (or smaller, with bResize), or -1
  bool resize = false;
  bool bResize = false;  // b is resized bilinearly (half-pixel centres) to a's size before the sum
  float meanCount = 0.0f;  // > 0: the mean over a's column of row sums, of this many texels
  Shape shape;  // the read's shape (after the resize; 1 x 1 for a mean)
};

enum class PassKind {
  kConv,
  kDepthwise,
  kTransposeConv,
  kRowSum,  // the first stage of a mean: per row and channel, the sum over the row
  kCopy,    // the read as it is (a value no other pass could fold)
  // A squeeze-excite pair at 1 x 1: a 1x1 convolution (`squeeze`) of a mean,
  // and the 1x1 convolution (`layer`) of its output, in one pass; each
  // fragment works out the whole squeeze, then its own slice of the second.
  kSqueezeExcite,
};

struct Pass {
  PassKind kind = PassKind::kCopy;
  const Layer* layer = nullptr;  // convolutions: weights, kernel, stride, padding, activation
  const Layer* squeeze = nullptr;  // kSqueezeExcite: the first convolution (it reads `read`)
  PassRead read;
  int residual = -1;  // a stored value added after the activation, or -1
  int output = -1;    // the stored value written
};

struct PassPlan {
  std::vector<Shape> values;  // the network's values, then the row sums the means add
  std::vector<bool> stored;   // per value: written by a pass (or the network's input)
  std::vector<Pass> passes;
  int input = -1, output = -1;
};

// The output slices one draw of a pass writes (at most 8) and the number of
// draws, for an output of `slices` slices whose weights take `weightVec4PerSlice`
// vec4s each: a draw's weights must fit `maxWeightVec4` (one 16 KB uniform
// block, or what one program may carry written into its code). perDraw is 0
// when not even one slice fits.
struct SliceGroups {
  int perDraw = 1;
  int draws = 1;
};
SliceGroups GroupSlices(int slices, int weightVec4PerSlice, int maxWeightVec4);

// The vec4s of weights one output slice of the pass takes.
int WeightVec4PerSlice(const Pass& pass);
// Whether a pass gets its weights written into its programs (see Limits.h).
bool InlineWeights(const Pass& pass, const std::vector<Shape>& values, int minTexels = kInlineMinTexels);

// Plans the passes of a network. On refusal (a layer the passes cannot hold)
// returns false with the reason. `joinSqueezeExcite`: a 1x1 convolution at
// 1 x 1 of another one's output, which reads a mean, runs in the same pass
// (kSqueezeExcite).
bool PlanPasses(const Network& network, PassPlan& plan, std::string& error, bool joinSqueezeExcite = false);
// Likewise for the tensors `layouts` lays out: a squeeze-excite pair joins
// where its output lies flat (the only layout its pass writes).
bool PlanPasses(const Network& network, PassPlan& plan, std::string& error, const LayoutRule& layouts);

// A squeeze-excite pass's second convolution as a pass of its own (reading
// the squeeze's output), for its weights' layout and count.
Pass ExcitePart(const Pass& pass);
// Its first convolution likewise (reading the pass's read).
Pass SqueezePart(const Pass& pass);

}  // namespace person
