#pragma once
// The person network as our own list of layers, read from a TensorFlow Lite
// model: constants decoded to float (float16 weights behind DEQUANTIZE
// folded), every activation fused into the layer that produces its input,
// padding worked out per layer. Only what the passes run is accepted; any
// other operator, shape or option refuses the whole model with one message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace person {

// One activation tensor's shape (batch 1): height, width, channels.
struct Shape {
  int height = 0, width = 0, channels = 0;
  bool operator==(const Shape& o) const { return height == o.height && width == o.width && channels == o.channels; }
  bool operator!=(const Shape& o) const { return !(*this == o); }
  // Channels in groups of four, as the GPU tensors store them.
  int Slices() const { return (channels + 3) / 4; }
};

enum class Activation { kNone, kRelu, kHardSwish, kSigmoid };

enum class LayerKind {
  kConv,           // weights [out][kh][kw][in], bias [out]
  kDepthwise,      // weights [kh][kw][channel], bias [channel]
  kTransposeConv,  // kernel == stride, no padding: weights [out][kh][kw][in], bias [out]
  kAdd,            // input + input2, same shape
  kMul,            // input * input2, input2 of the same shape or 1 x 1 x channels
  kMean,           // over height and width: 1 x 1 x channels
  kResizeBilinear, // half-pixel centres
};

struct Layer {
  LayerKind kind = LayerKind::kConv;
  int input = -1, input2 = -1;  // value indexes (Network::values)
  int output = -1;
  int kernelH = 1, kernelW = 1;
  int strideH = 1, strideW = 1;
  int padTop = 0, padLeft = 0;  // zeros before the first row and column (SAME pads the rest after)
  Activation activation = Activation::kNone;
  std::vector<float> weights;
  std::vector<float> bias;
};

struct Network {
  std::vector<Shape> values;  // every activation tensor; values[input] is the picture
  int input = -1, output = -1;
  std::vector<Layer> layers;  // in an order where every value is made before it is read
};

// Reads a model's bytes into `network`. On refusal returns false with one
// line saying what the model has that we do not run.
bool ReadNetwork(const uint8_t* data, size_t size, Network& network, std::string& error);

// TensorFlow Lite's SAME padding before the first element along one axis.
int SamePaddingBefore(int inSize, int kernel, int stride);
// The output size along one axis: SAME ceil(in / stride), VALID ceil((in - kernel + 1) / stride).
int ConvOutputSize(int inSize, int kernel, int stride, bool same);

float HalfToFloat(uint16_t half);

}  // namespace person
