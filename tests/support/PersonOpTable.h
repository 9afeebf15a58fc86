/*
 * Writes small networks down as recipes and pairs them with storage settings to run them in. A
 * recipe makes one builder call per layer; the call appends the layer and its output's shape and
 * returns that value's index for later calls to read. Since inputs are indices handed back
 * earlier, the layer list is already in running order. The index a recipe returns is the one
 * Finish needs. Weights and biases come from one seeded generator, so the order of calls decides
 * them too.
 */
#pragma once
// The person network's op table: small networks, each op kind with its
// kernels, strides, paddings, channel counts that do not fill a slice, and
// the folds (residual adds, gates, sums and resizes read by the next pass),
// and the storages they run in. The GL test runs them against the CPU
// reference; the draw plan's unit test plans them (no GL).
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "person/model/Network.h"

namespace person_op_table {

using person::Activation;
using person::LayerKind;
using person::Shape;

// Builds a network from the picture on, one layer at a time.
class NetworkBuilder {
 public:
  NetworkBuilder(int height, int width, unsigned seed) : random(seed) {
    net.values.push_back({height, width, 3});
    net.input = 0;
  }
  int Picture() const { return 0; }

  int Conv(int input, int channels, int kernel, int stride, bool same = true, Activation act = Activation::kNone) {
    return Convolution(LayerKind::kConv, input, channels, kernel, stride, same, act);
  }
  // One filter per channel, so the channel count is the input's; at stride 1 with SAME the size is
  // too, which lets a case add the result onto its input.
  int Depthwise(int input, int kernel, int stride, bool same = true, Activation act = Activation::kNone) {
    return Convolution(LayerKind::kDepthwise, input, Of(input).channels, kernel, stride, same, act);
  }
  int Transpose(int input, int channels, int stride, Activation act) {
    person::Layer layer;
    layer.kind = LayerKind::kTransposeConv;
    layer.input = input;
    // Kernel equals stride, so the windows tile the output without overlap: 5 x 8 at stride 2
    // becomes 10 x 16. Each output texel is fed by one input texel, hence a fan-in of in.channels
    // alone below.
    layer.kernelH = layer.kernelW = layer.strideH = layer.strideW = stride;
    layer.activation = act;
    const Shape in = Of(input);
    layer.weights = Random(static_cast<size_t>(channels) * stride * stride * in.channels, in.channels);
    layer.bias = Random(static_cast<size_t>(channels), 4);
    return Push(std::move(layer), {in.height * stride, in.width * stride, channels});
  }
  // The output takes the shape of a, so the full-size operand goes first and a 1x1 gate second;
  // swapped, a 9 x 16 product would be recorded as 1 x 1.
  int Binary(LayerKind kind, int a, int b) {
    person::Layer layer;
    layer.kind = kind;
    layer.input = a;
    layer.input2 = b;
    return Push(std::move(layer), Of(a));
  }
  int Mean(int input) {
    person::Layer layer;
    layer.kind = LayerKind::kMean;
    layer.input = input;
    return Push(std::move(layer), {1, 1, Of(input).channels});
  }
  int Resize(int input, int height, int width) {
    person::Layer layer;
    layer.kind = LayerKind::kResizeBilinear;
    layer.input = input;
    return Push(std::move(layer), {height, width, Of(input).channels});
  }
  person::Network Finish(int output) {
    net.output = output;
    return net;
  }
  // Returned by value, so a Shape that a case holds stays valid when a later Push makes net.values
  // reallocate.
  Shape Of(int value) const { return net.values[static_cast<size_t>(value)]; }

 private:
  int Convolution(LayerKind kind, int input, int channels, int kernel, int stride, bool same, Activation act) {
    person::Layer layer;
    layer.kind = kind;
    layer.input = input;
    layer.kernelH = layer.kernelW = kernel;
    layer.strideH = layer.strideW = stride;
    layer.activation = act;
    const Shape in = Of(input);
    const Shape out{person::ConvOutputSize(in.height, kernel, stride, same),
                    person::ConvOutputSize(in.width, kernel, stride, same), channels};
    // Only the padding before the first row and column is stored. TensorFlow's SAME rule with
    // kernel 3 and stride 2 pads 13 rows by one on each side, but 16 rows by one after the last
    // only, so odd and even sizes need separate cases.
    layer.padTop = same ? person::SamePaddingBefore(in.height, kernel, stride) : 0;
    layer.padLeft = same ? person::SamePaddingBefore(in.width, kernel, stride) : 0;
    const size_t taps = static_cast<size_t>(kernel) * kernel;
    // The number of weights feeding one output value: a 3x3 kernel over 3 channels gives 27 for a
    // plain convolution, but 9 for a depthwise one, which reads a single channel.
    const int fanIn = kind == LayerKind::kConv ? static_cast<int>(taps) * in.channels : static_cast<int>(taps);
    layer.weights = Random(kind == LayerKind::kConv ? channels * taps * in.channels : taps * channels, fanIn);
    layer.bias = Random(static_cast<size_t>(channels), 4);
    return Push(std::move(layer), out);
  }
  // Uniform within 1.5 / sqrt(fanIn) of zero, so that sums keep a similar spread however many
  // inputs they gather and deep cases neither explode nor fade. A fan-in of 9 gives ±0.5; the
  // biases pass 4, for ±0.75.
  std::vector<float> Random(size_t count, int fanIn) {
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const float scale = 1.5f / std::sqrt(static_cast<float>(fanIn));
    std::vector<float> values(count);
    for (float& v : values) v = value(random) * scale;
    return values;
  }
  // The shape is appended first, so its index is the size less one. With the picture at 0, the
  // first layer writes value 1, the second value 2, and so on.
  int Push(person::Layer layer, Shape out) {
    net.values.push_back(out);
    const int output = static_cast<int>(net.values.size()) - 1;
    layer.output = output;
    net.layers.push_back(std::move(layer));
    return output;
  }

  person::Network net;
  std::mt19937 random;
};

struct NetworkCase {
  const char* name;
  int height, width;
  std::function<int(NetworkBuilder&)> build;  // returns the output value
  bool runsBeforeTheResize = false;  // a convolution of a resized read runs at the smaller size
};

inline std::vector<NetworkCase> Cases() {
  return {
      {"conv 3x3 stride 2 SAME on odd sizes, 6 channels", 13, 9,
       [](NetworkBuilder& b) { return b.Conv(b.Picture(), 6, 3, 2, true, Activation::kHardSwish); }},
      {"conv 3x3 stride 2 SAME on even sizes", 16, 10,
       [](NetworkBuilder& b) { return b.Conv(b.Picture(), 8, 3, 2, true, Activation::kRelu); }},
      {"conv 5x5 stride 1, then 1x1 to 40 channels (two draws)", 9, 11,
       [](NetworkBuilder& b) { return b.Conv(b.Conv(b.Picture(), 12, 5, 1), 40, 1, 1, true, Activation::kRelu); }},
      {"conv 3x3 VALID", 10, 12, [](NetworkBuilder& b) { return b.Conv(b.Picture(), 4, 3, 1, false); }},
      {"conv 1x1 from 36 channels, weights in several blocks", 6, 7,
       [](NetworkBuilder& b) { return b.Conv(b.Conv(b.Picture(), 36, 1, 1), 72, 1, 1); }},
      {"depthwise 3x3 stride 2 on odd sizes, 5 channels", 11, 13,
       [](NetworkBuilder& b) { return b.Depthwise(b.Conv(b.Picture(), 5, 1, 1), 3, 2, true, Activation::kRelu); }},
      {"depthwise 5x5 stride 1 and stride 2 on even sizes", 18, 32,
       [](NetworkBuilder& b) {
         return b.Depthwise(b.Depthwise(b.Conv(b.Picture(), 16, 1, 1), 5, 1, true, Activation::kHardSwish), 5, 2);
       }},
      {"transposed conv 2x2 stride 2 with sigmoid", 5, 8,
       [](NetworkBuilder& b) { return b.Transpose(b.Conv(b.Picture(), 16, 1, 1), 1, 2, Activation::kSigmoid); }},
      {"global mean and a squeeze-excite gate read by the next conv", 9, 16,
       [](NetworkBuilder& b) {
         const int x = b.Conv(b.Picture(), 24, 3, 1, true, Activation::kHardSwish);
         const int squeeze = b.Conv(b.Mean(x), 8, 1, 1, true, Activation::kRelu);
         const int gate = b.Conv(squeeze, 24, 1, 1, true, Activation::kSigmoid);
         return b.Conv(b.Binary(LayerKind::kMul, x, gate), 4, 1, 1);
       }},
      {"residual add joined to the conv, and a sum read by a mean", 7, 9,
       [](NetworkBuilder& b) {
         const int x = b.Conv(b.Picture(), 8, 1, 1);
         const int y = b.Binary(LayerKind::kAdd, b.Depthwise(x, 3, 1, true, Activation::kRelu), x);
         const int z = b.Conv(y, 8, 1, 1);
         const int sum = b.Binary(LayerKind::kAdd, y, z);  // both read again below: a folded read
         return b.Conv(b.Binary(LayerKind::kAdd, b.Conv(b.Mean(sum), 8, 1, 1), b.Mean(z)), 4, 1, 1);
       }},
      {"gated sum resized by 2 and read by a 1x1 conv", 9, 16,
       [](NetworkBuilder& b) {
         const int x = b.Conv(b.Picture(), 12, 3, 2);
         const int gate = b.Conv(b.Mean(x), 12, 1, 1, true, Activation::kSigmoid);
         const int y = b.Conv(x, 12, 1, 1);
         const int mixed = b.Binary(LayerKind::kAdd, b.Binary(LayerKind::kMul, x, gate), y);
         // The target size is doubled from this shape, not taken from the picture: a doubled
         // height is even and could not be the picture's 9 rows. Both resizes use it, so the add's
         // operands agree.
         const Shape s = b.Of(mixed);
         const int up = b.Resize(mixed, 2 * s.height, 2 * s.width);
         return b.Conv(b.Binary(LayerKind::kAdd, b.Conv(up, 8, 1, 1), b.Conv(b.Resize(y, 2 * s.height, 2 * s.width), 8, 1, 1)), 1, 1, 1);
       }},
      {"a flat depthwise output added to the 1x1 conv after it (an array)", 7, 9,
       [](NetworkBuilder& b) {
         const int d = b.Depthwise(b.Conv(b.Picture(), 8, 1, 1), 3, 1, true, Activation::kRelu);
         return b.Conv(b.Binary(LayerKind::kAdd, b.Conv(d, 8, 1, 1), d), 4, 3, 1);
       }},
      {"a squeeze-excite gate of 260 channels, too many slices to lie flat", 4, 6,
       [](NetworkBuilder& b) {
         const int x = b.Conv(b.Picture(), 8, 3, 1, true, Activation::kRelu);
         const int squeeze = b.Conv(b.Mean(x), 4, 1, 1, true, Activation::kRelu);
         const int gate = b.Conv(squeeze, 260, 1, 1, true, Activation::kSigmoid);
         // The 1x1 convolution widens x from 8 to 260 channels, because the product needs as many
         // channels as the gate has.
         return b.Conv(b.Binary(LayerKind::kMul, b.Conv(x, 260, 1, 1), gate), 4, 1, 1);
       }},
      {"1x1 conv narrowing a resized read runs at the smaller size; its resize joins a sum, a mean and a copy", 10,
       16,
       [](NetworkBuilder& b) {
         const int x = b.Conv(b.Picture(), 40, 3, 2, true, Activation::kRelu);
         const Shape s = b.Of(x);
         // Narrowing before or after the resize gives the same values up to rounding: a 1x1
         // convolution is linear plus a bias, and bilinear weights sum to one. An activation here
         // would break that. The doubled size must also equal the picture's 10 x 16 for the add
         // below, so the picture's sides must be even.
         const int narrow = b.Conv(b.Resize(x, 2 * s.height, 2 * s.width), 4, 1, 1);
         const int sum = b.Binary(LayerKind::kAdd, b.Conv(b.Picture(), 4, 1, 1), narrow);
         const int gate = b.Conv(b.Mean(sum), 4, 1, 1, true, Activation::kSigmoid);
         return b.Conv(b.Binary(LayerKind::kMul, sum, gate), 4, 3, 1);
       },
       true},
  };
}

struct Storage {
  const char* name;
  // Two thresholds: weights are written into the programs from inlineMinTexels up, and tensors lie
  // flat up to flatMaxTexels. So 0 and 1 << 30 switch a choice fully one way or the other, the
  // latter being far above any size in the table, while 40 splits a network: a 1 x 1 x 8 tensor is
  // flat, an 18 x 32 one an array.
  int inlineMinTexels, flatMaxTexels;
};

inline std::vector<Storage> Storages() {
  // Array tensors with the weights read from the uniform buffer or written
  // into the programs, flat tensors, and both in one network.
  return {
      {"array tensors, weights in the uniform buffer", 1 << 30, 0},
      {"array tensors, weights written in", 0, 0},
      {"flat tensors", 0, 1 << 30},
      {"flat tensors of at most 40 texels, the others array with weights written in", 0, 40},
  };
}

}  // namespace person_op_table
