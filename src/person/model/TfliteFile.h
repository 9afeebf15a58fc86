#pragma once
// A reader of TensorFlow Lite model files (a flatbuffer with the identifier
// "TFL3") into plain records: the first subgraph's tensors and operators, the
// operator codes and the constant buffers. Every offset is checked against
// the bytes, so any input gives either a graph or an error message; nothing
// here knows what an operator computes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tflite_file {

// The tensor types the network reader cares about (the file's own numbers).
enum TensorType : int { kFloat32 = 0, kFloat16 = 1, kInt32 = 2 };

// The builtin operator codes the network reader knows (the file's own numbers).
enum BuiltinCode : int {
  kAdd = 0,
  kAveragePool2D = 1,
  kConv2D = 3,
  kDepthwiseConv2D = 4,
  kDequantize = 6,
  kLogistic = 14,
  kMul = 18,
  kRelu = 19,
  kResizeBilinear = 23,
  kCustom = 32,
  kMean = 40,
  kHardSwish = 117,
};

// The option tables of the union `builtin_options` (their union type numbers).
enum OptionsType : int {
  kNoOptions = 0,
  kConv2DOptions = 1,
  kDepthwiseConv2DOptions = 2,
  kPool2DOptions = 5,
  kAddOptions = 11,
  kResizeBilinearOptions = 15,
  kMulOptions = 21,
  kReducerOptions = 27,
};

struct Tensor {
  std::vector<int32_t> shape;
  int type = kFloat32;
  uint32_t buffer = 0;  // index into Graph::buffers; 0 is the empty buffer
  std::string name;
  bool sparse = false;  // carries sparsity parameters (never read here)
};

// The scalar fields of an operator's option table that the known operators
// use, with the schema's defaults where a field is absent.
struct Options {
  int padding = 0;  // 0 SAME, 1 VALID
  int strideW = 0, strideH = 0;
  int filterW = 0, filterH = 0;
  int depthMultiplier = 0;
  int activation = 0;  // 0 none, 1 RELU, 2 RELU_N1_TO_1, 3 RELU6, 4 TANH, 5 SIGN_BIT
  int dilationW = 1, dilationH = 1;
  bool keepDims = false;
  bool alignCorners = false;
  bool halfPixelCenters = false;
};

struct Operator {
  int builtinCode = 0;
  std::string customCode;  // for kCustom
  std::vector<int32_t> inputs, outputs;  // tensor indexes; -1 marks an absent optional input
  int optionsType = kNoOptions;
  Options options;
  std::vector<uint8_t> customOptions;
};

// A byte range of the model file: the data of one buffer.
struct Bytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The first subgraph of a model. Buffers point into the bytes given to Read,
// which must outlive the graph.
struct Graph {
  std::vector<Tensor> tensors;
  std::vector<Operator> operators;
  std::vector<int32_t> inputs, outputs;
  std::vector<Bytes> buffers;
};

// Reads `size` bytes of a model file. On failure returns false with a short
// reason in `error` (what is malformed, where).
bool Read(const uint8_t* data, size_t size, Graph& graph, std::string& error);

}  // namespace tflite_file
