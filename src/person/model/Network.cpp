/*
 * Reads a TFLite model into a Network: a list of value shapes and a list of layers that refer to
 * values by index. ReadNetwork parses the bytes into a graph, and Builder then walks the operators
 * in file order, turning each into a layer, folding it into an earlier one or refusing it.
 * Constants are decoded and tensor reads counted before that walk, because the layers depend on
 * both. Refusals travel as a Refused exception, which ReadNetwork turns into an error text and an
 * empty network. The padding and size helpers at the end give the convolution arithmetic that the
 * layers are checked against.
 */
#include "person/model/Network.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "person/model/TfliteFile.h"

namespace person {

namespace {

using tflite_file::Graph;
using tflite_file::Operator;

// Sizes the GPU tensors can hold on every GL 4.1 driver, with room to spare.
constexpr int kMaxSide = 2048;
// At four channels per layer this comes to 256 layers.
constexpr int kMaxChannels = 1024;
constexpr int kMaxKernel = 7;
constexpr int kMaxStride = 4;

// Thrown from anywhere in Builder and caught in ReadNetwork, so it does not leave this file.
struct Refused {
  std::string why;
};

// Used in refusal messages, so an operator that Add does not handle still needs a readable name;
// an unlisted one shows its number.
std::string OperatorName(const Operator& op) {
  switch (op.builtinCode) {
    case tflite_file::kAdd: return "ADD";
    case tflite_file::kAveragePool2D: return "AVERAGE_POOL_2D";
    case tflite_file::kConv2D: return "CONV_2D";
    case tflite_file::kDepthwiseConv2D: return "DEPTHWISE_CONV_2D";
    case tflite_file::kDequantize: return "DEQUANTIZE";
    case tflite_file::kLogistic: return "LOGISTIC";
    case tflite_file::kMul: return "MUL";
    case tflite_file::kRelu: return "RELU";
    case tflite_file::kResizeBilinear: return "RESIZE_BILINEAR";
    case tflite_file::kCustom: return "custom operator \"" + op.customCode + "\"";
    case tflite_file::kMean: return "MEAN";
    case tflite_file::kHardSwish: return "HARD_SWISH";
    default: return "operator " + std::to_string(op.builtinCode);
  }
}

// Serves for one Build, which moves the finished network out. It holds a reference to the graph,
// so the graph must outlive it.
class Builder {
 public:
  explicit Builder(const Graph& g) : graph(g) {}

  void Build(Network& network) {
    if (graph.inputs.size() != 1 || graph.outputs.size() != 1) Refuse("a model with one input and one output");
    CountConsumers();
    DecodeConstants();
    const int input = graph.inputs[0];
    const tflite_file::Tensor& picture = TensorAt(input);
    if (picture.type != tflite_file::kFloat32) Refuse("a float32 input");
    const Shape pictureShape = ActivationShape(input);
    if (pictureShape.channels != 3) Refuse("an RGB input (3 channels)");
    net.input = NewValue(input, pictureShape);
    // File order is enough: ValueOf refuses an operator that reads a tensor before something has
    // made it.
    for (const Operator& op : graph.operators) Add(op);
    const auto output = valueOf.find(graph.outputs[0]);
    if (output == valueOf.end()) Refuse("an output that a layer makes");
    net.output = output->second;
    // A graph whose output tensor is simply its input passes the lookup above, since the input is
    // a value too; without layers it is refused here.
    if (net.layers.empty()) Refuse("at least one layer");
    // The caller's network is written only now, after the last check.
    network = std::move(net);
  }

 private:
  // Marked noreturn so that callers can use it as a guard and carry on, or end a function that
  // returns a value, without a dummy return.
  [[noreturn]] static void Refuse(const std::string& wanted) { throw Refused{"the model is not " + wanted}; }
  [[noreturn]] static void Unsupported(const Operator& op, const std::string& what) {
    throw Refused{OperatorName(op) + (what.empty() ? "" : " ") + what + " is not supported"};
  }

  const tflite_file::Tensor& TensorAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= graph.tensors.size()) throw Refused{"a tensor index is out of range"};
    return graph.tensors[static_cast<size_t>(index)];
  }

  // Counts reads by tensor index. ADD(x, x) counts x twice, and the model's output counts as a
  // read, so Fuse will not change a convolution result that is also handed out. An absent optional
  // input, index -1, only gets a harmless entry of its own.
  void CountConsumers() {
    for (const Operator& op : graph.operators)
      for (int32_t input : op.inputs) ++consumers[input];
    for (int32_t output : graph.outputs) ++consumers[output];
  }

  // The bytes of a constant tensor's buffer, or null when it has none.
  const tflite_file::Bytes* BufferOf(int tensor) const {
    const tflite_file::Tensor& t = TensorAt(tensor);
    // By the TFLite convention buffer 0 is the empty one, meaning that the tensor has no constant
    // data.
    if (t.buffer == 0 || t.buffer >= graph.buffers.size()) return nullptr;
    const tflite_file::Bytes& bytes = graph.buffers[t.buffer];
    return bytes.size ? &bytes : nullptr;
  }

  // The number of elements, 1 for a scalar with an empty shape. The limit is tested after each
  // factor, so the product stays below 2^44 and cannot wrap in 64 bits; 4096 x 8192 is 2^25 and is
  // refused.
  size_t ElementCount(const tflite_file::Tensor& t) const {
    size_t count = 1;
    for (int32_t d : t.shape) {
      if (d < 1 || d > (1 << 20)) throw Refused{"a constant has an impossible shape"};
      count *= static_cast<size_t>(d);
      if (count > (1u << 24)) throw Refused{"a constant is too large"};
    }
    return count;
  }

  // Float constants: float32 buffers as they stand, float16 ones where a
  // DEQUANTIZE turns them into float32 (its output becomes the constant).
  void DecodeConstants() {
    for (size_t i = 0; i < graph.tensors.size(); ++i) {
      const tflite_file::Tensor& t = graph.tensors[i];
      const tflite_file::Bytes* bytes = BufferOf(static_cast<int>(i));
      if (!bytes || t.type != tflite_file::kFloat32) continue;
      if (t.sparse) throw Refused{"sparse constants are not supported"};
      const size_t count = ElementCount(t);
      // The size must match exactly, since the copy below takes its length from the shape and not
      // from the buffer.
      if (bytes->size != count * 4) throw Refused{"a float32 constant's data does not match its shape"};
      std::vector<float> values(count);
      std::memcpy(values.data(), bytes->data, count * 4);
      constants[static_cast<int>(i)] = CheckFinite(std::move(values));
    }
    // All DEQUANTIZE operators are resolved before the layers are built, so a layer finds its
    // weights wherever the operator stands in the file.
    for (const Operator& op : graph.operators) {
      if (op.builtinCode != tflite_file::kDequantize) continue;
      if (op.inputs.size() != 1 || op.outputs.size() != 1) Unsupported(op, "with other than one input and output");
      const tflite_file::Tensor& t = TensorAt(op.inputs[0]);
      const tflite_file::Bytes* bytes = BufferOf(op.inputs[0]);
      if (!bytes || t.type != tflite_file::kFloat16 || t.sparse) Unsupported(op, "of other than a float16 constant");
      const size_t count = ElementCount(t);
      if (bytes->size != count * 2) throw Refused{"a float16 constant's data does not match its shape"};
      if (TensorAt(op.outputs[0]).shape != t.shape) Unsupported(op, "that changes the shape");
      std::vector<float> values(count);
      for (size_t k = 0; k < count; ++k) {
        uint16_t half;
        // Copied byte by byte because file data need not be aligned for a uint16_t.
        std::memcpy(&half, bytes->data + 2 * k, 2);
        values[k] = HalfToFloat(half);
      }
      // Stored under the output's index, as that is the tensor a convolution names as its weights
      // or bias.
      constants[op.outputs[0]] = CheckFinite(std::move(values));
    }
  }

  // HalfToFloat passes infinities and NaNs through, so this is where they stop the model. A
  // float32 constant is checked even if no layer uses it.
  static std::vector<float> CheckFinite(std::vector<float> values) {
    for (float v : values)
      if (!std::isfinite(v)) throw Refused{"a constant holds a value that is not finite"};
    return values;
  }

  // Returns a reference into the map. Callers copy from it, so two layers may share one constant.
  const std::vector<float>& Constant(const Operator& op, int tensor, const std::vector<int>& shape,
                                     const char* what) const {
    const auto found = constants.find(tensor);
    if (found == constants.end()) Unsupported(op, std::string("with a ") + what + " that is not a float constant");
    if (TensorAt(tensor).shape != shape) Unsupported(op, std::string("with a ") + what + " of an unexpected shape");
    return found->second;
  }

  std::vector<int32_t> IntConstant(const Operator& op, int tensor, const char* what) const {
    const tflite_file::Tensor& t = TensorAt(tensor);
    const tflite_file::Bytes* bytes = BufferOf(tensor);
    if (!bytes || t.type != tflite_file::kInt32) Unsupported(op, std::string("with a ") + what + " that is not an int32 constant");
    const size_t count = ElementCount(t);
    // The lists read here, axes and sizes, need two entries; the cap of 8 keeps a malformed model
    // from asking for a large copy.
    if (bytes->size != count * 4 || count > 8) Unsupported(op, std::string("with a malformed ") + what);
    std::vector<int32_t> values(count);
    std::memcpy(values.data(), bytes->data, count * 4);
    return values;
  }

  // A tensor's shape as an activation: [1, H, W, C], or [1, C] (a kept-out
  // mean) as 1 x 1 x C.
  Shape ActivationShape(int tensor) const {
    const std::vector<int32_t>& s = TensorAt(tensor).shape;
    Shape shape;
    if (s.size() == 4 && s[0] == 1) shape = {s[1], s[2], s[3]};
    else if (s.size() == 2 && s[0] == 1) shape = {1, 1, s[1]};
    else throw Refused{"a tensor \"" + TensorAt(tensor).name + "\" is not of batch 1 and height, width, channels"};
    // Dimensions come straight from the file, so this also turns away zero and negative ones
    // before a size is computed from them.
    if (shape.height < 1 || shape.width < 1 || shape.channels < 1 || shape.height > kMaxSide ||
        shape.width > kMaxSide || shape.channels > kMaxChannels)
      throw Refused{"a tensor \"" + TensorAt(tensor).name + "\" has a size the passes do not hold"};
    return shape;
  }

  // Appends a value and ties the tensor to it; the value's index is its position in net.values.
  // Layers call this after looking up their inputs, so an operator that reads its own output is
  // refused.
  int NewValue(int tensor, const Shape& shape) {
    if (valueOf.count(tensor)) throw Refused{"a tensor is written twice"};
    net.values.push_back(shape);
    valueOf[tensor] = static_cast<int>(net.values.size()) - 1;
    return valueOf[tensor];
  }

  int ValueOf(const Operator& op, int tensor) const {
    const auto found = valueOf.find(tensor);
    if (found == valueOf.end()) Unsupported(op, "reading a tensor no earlier layer makes");
    return found->second;
  }

  // The codes are those of the TFLite schema: 0 is none and 1 is RELU.
  static Activation FusedActivation(const Operator& op) {
    if (op.options.activation == 0) return Activation::kNone;
    if (op.options.activation == 1) return Activation::kRelu;
    Unsupported(op, "with a fused activation other than RELU");
  }

  void NeedIO(const Operator& op, size_t minInputs, size_t maxInputs) const {
    if (op.inputs.size() < minInputs || op.inputs.size() > maxInputs || op.outputs.size() != 1)
      Unsupported(op, "with this number of inputs or outputs");
  }

  void Add(const Operator& op) {
    switch (op.builtinCode) {
      case tflite_file::kDequantize: return;  // folded into its constant
      case tflite_file::kRelu: return Fuse(op, Activation::kRelu);
      case tflite_file::kHardSwish: return Fuse(op, Activation::kHardSwish);
      case tflite_file::kLogistic: return Fuse(op, Activation::kSigmoid);
      case tflite_file::kConv2D: return AddConv(op, false);
      case tflite_file::kDepthwiseConv2D: return AddConv(op, true);
      case tflite_file::kAdd:
      case tflite_file::kMul: return AddElementwise(op);
      case tflite_file::kMean: return AddMean(op);
      case tflite_file::kAveragePool2D: return AddGlobalPool(op);
      case tflite_file::kResizeBilinear: return AddResize(op);
      case tflite_file::kCustom:
        if (op.customCode == "Convolution2DTransposeBias") return AddTransposeConv(op);
        // An empty text makes the message name just the operator, as in "MEAN is not supported".
        Unsupported(op, "");
      default: Unsupported(op, "");
    }
  }

  // An activation joins the layer that made its input when nothing else reads that input.
  void Fuse(const Operator& op, Activation activation) {
    NeedIO(op, 1, 1);
    const int value = ValueOf(op, op.inputs[0]);
    // At most one layer writes a value, so the search finds the producer or nothing. The model's
    // input has no producer, and an activation applied straight to it is refused.
    Layer* producer = nullptr;
    for (Layer& layer : net.layers)
      if (layer.output == value) producer = &layer;
    // A layer has room for one activation, so a second in a row is refused, as is one after a
    // convolution with a fused RELU. The single read matters because the value will now hold the
    // activated result, which another reader would wrongly receive.
    const bool fusable = producer &&
                         (producer->kind == LayerKind::kConv || producer->kind == LayerKind::kDepthwise ||
                          producer->kind == LayerKind::kTransposeConv) &&
                         producer->activation == Activation::kNone && consumers[op.inputs[0]] == 1;
    if (!fusable) Unsupported(op, "after anything but a convolution whose result nothing else reads");
    if (TensorAt(op.outputs[0]).shape != TensorAt(op.inputs[0]).shape) Unsupported(op, "that changes the shape");
    producer->activation = activation;
    if (valueOf.count(op.outputs[0])) throw Refused{"a tensor is written twice"};
    // Both tensors now name the same value, so later layers read the activated result without a
    // new layer or texture.
    valueOf[op.outputs[0]] = value;
  }

  void AddConv(const Operator& op, bool depthwise) {
    NeedIO(op, 2, 3);
    const int expectedOptions = depthwise ? tflite_file::kDepthwiseConv2DOptions : tflite_file::kConv2DOptions;
    if (op.optionsType != expectedOptions) Unsupported(op, "without its options");
    const tflite_file::Options& o = op.options;
    if (o.dilationW != 1 || o.dilationH != 1) Unsupported(op, "with dilation");
    // A multiplier of 0 passes here; the channel check on the weights below decides the matter.
    if (depthwise && o.depthMultiplier > 1) Unsupported(op, "with a depth multiplier");
    if (o.strideW < 1 || o.strideH < 1 || o.strideW > kMaxStride || o.strideH > kMaxStride)
      Unsupported(op, "with this stride");
    if (o.padding != 0 && o.padding != 1) Unsupported(op, "with this padding");
    Layer layer;
    layer.kind = depthwise ? LayerKind::kDepthwise : LayerKind::kConv;
    layer.input = ValueOf(op, op.inputs[0]);
    const Shape in = net.values[static_cast<size_t>(layer.input)];
    const Shape out = ActivationShape(op.outputs[0]);
    const std::vector<int32_t>& w = TensorAt(op.inputs[1]).shape;
    if (w.size() != 4) Unsupported(op, "with weights of another rank");
    layer.kernelH = w[1];
    layer.kernelW = w[2];
    if (layer.kernelH < 1 || layer.kernelW < 1 || layer.kernelH > kMaxKernel || layer.kernelW > kMaxKernel)
      Unsupported(op, "with this kernel size");
    // Convolution weights are [out, H, W, in] and depthwise ones [1, H, W, C]. Requiring the full
    // input channel count also refuses grouped convolutions.
    if (depthwise ? (w[0] != 1 || w[3] != in.channels || out.channels != in.channels)
                  : (w[0] != out.channels || w[3] != in.channels))
      Unsupported(op, "whose weights do not match its input and output");
    layer.weights = Constant(op, op.inputs[1], w, "weight");
    layer.bias = Bias(op, out.channels);
    layer.strideH = o.strideH;
    layer.strideW = o.strideW;
    const bool same = o.padding == 0;
    // The file's output shape is not taken on trust: at 256 wide, kernel 3, stride 2 and SAME
    // padding it must be 128, while VALID would make it 127.
    if (ConvOutputSize(in.height, layer.kernelH, o.strideH, same) != out.height ||
        ConvOutputSize(in.width, layer.kernelW, o.strideW, same) != out.width)
      Unsupported(op, "whose output size does not follow from its input");
    // Only the padding before the first texel is kept; what falls after the last one follows from
    // the sizes.
    layer.padTop = same ? SamePaddingBefore(in.height, layer.kernelH, o.strideH) : 0;
    layer.padLeft = same ? SamePaddingBefore(in.width, layer.kernelW, o.strideW) : 0;
    layer.activation = FusedActivation(op);
    layer.output = NewValue(op.outputs[0], out);
    net.layers.push_back(std::move(layer));
  }

  // Without a bias input, or with index -1, the bias is zeros, so each convolution layer has one
  // bias per output channel and its reader needs no special case.
  std::vector<float> Bias(const Operator& op, int channels) const {
    if (op.inputs.size() < 3 || op.inputs[2] < 0) return std::vector<float>(static_cast<size_t>(channels), 0.0f);
    return Constant(op, op.inputs[2], {channels}, "bias");
  }

  void AddElementwise(const Operator& op) {
    NeedIO(op, 2, 2);
    Layer layer;
    layer.kind = op.builtinCode == tflite_file::kAdd ? LayerKind::kAdd : LayerKind::kMul;
    if (FusedActivation(op) != Activation::kNone) Unsupported(op, "with a fused activation");
    layer.input = ValueOf(op, op.inputs[0]);
    layer.input2 = ValueOf(op, op.inputs[1]);
    Shape a = net.values[static_cast<size_t>(layer.input)];
    Shape b = net.values[static_cast<size_t>(layer.input2)];
    const auto perChannel = [](const Shape& s) { return s.height == 1 && s.width == 1; };
    // Puts the 1 x 1 operand second, so that a layer with a broadcast has its full-size value in
    // input. With 1 x 1 x 16 times 32 x 32 x 16 the two swap; if both are 1 x 1 nothing moves.
    if (layer.kind == LayerKind::kMul && perChannel(a) && !perChannel(b)) {
      std::swap(layer.input, layer.input2);  // the gate goes second
      std::swap(a, b);
    }
    // Only MUL may broadcast, and only one factor per channel over the whole picture; ADD needs
    // equal shapes.
    const bool broadcast = layer.kind == LayerKind::kMul && perChannel(b) && b.channels == a.channels;
    if (a != b && !broadcast) Unsupported(op, "of tensors of different shapes");
    const Shape out = ActivationShape(op.outputs[0]);
    if (out != a) Unsupported(op, "whose output shape differs from its input");
    layer.output = NewValue(op.outputs[0], out);
    net.layers.push_back(std::move(layer));
  }

  void AddMean(const Operator& op) {
    NeedIO(op, 2, 2);
    const std::vector<int32_t> axes = IntConstant(op, op.inputs[1], "axes list");
    // Averaging over both axes gives the same result in either order, but negative axis numbers
    // are not accepted.
    if (!(axes == std::vector<int32_t>{1, 2} || axes == std::vector<int32_t>{2, 1}))
      Unsupported(op, "over other axes than height and width");
    AddMeanLayer(op);
  }

  // An average pool whose window is the whole input is the mean.
  void AddGlobalPool(const Operator& op) {
    NeedIO(op, 1, 1);
    const Shape in = net.values[static_cast<size_t>(ValueOf(op, op.inputs[0]))];
    const tflite_file::Options& o = op.options;
    // Padding 1 is VALID, under which a window as large as the input has a single position. That
    // is why the strides need no check.
    if (op.optionsType != tflite_file::kPool2DOptions || o.filterH != in.height || o.filterW != in.width ||
        o.padding != 1 || o.activation != 0)
      Unsupported(op, "over a window other than its whole input");
    AddMeanLayer(op);
  }

  void AddMeanLayer(const Operator& op) {
    Layer layer;
    layer.kind = LayerKind::kMean;
    layer.input = ValueOf(op, op.inputs[0]);
    const Shape in = net.values[static_cast<size_t>(layer.input)];
    const Shape out = ActivationShape(op.outputs[0]);
    // The shape may have been stored as [1, 1, 1, C] or [1, C]; ActivationShape has already made
    // the two equal.
    if (out != Shape{1, 1, in.channels}) Unsupported(op, "whose output is not one value per channel");
    layer.output = NewValue(op.outputs[0], out);
    net.layers.push_back(std::move(layer));
  }

  void AddResize(const Operator& op) {
    NeedIO(op, 2, 2);
    // With half-pixel centres, output x reads input (x + 0.5) * in / out - 0.5: when doubling,
    // texels 0 and 1 read at -0.25 and 0.25. The other conventions would shift the picture.
    if (op.options.alignCorners || !op.options.halfPixelCenters) Unsupported(op, "without half-pixel centres");
    Layer layer;
    layer.kind = LayerKind::kResizeBilinear;
    layer.input = ValueOf(op, op.inputs[0]);
    const Shape in = net.values[static_cast<size_t>(layer.input)];
    const std::vector<int32_t> size = IntConstant(op, op.inputs[1], "size");
    const Shape out = ActivationShape(op.outputs[0]);
    // The size constant is height, then width, and has to agree with the output shape the file
    // declares.
    if (size.size() != 2 || size[0] != out.height || size[1] != out.width || out.channels != in.channels)
      Unsupported(op, "whose size does not match its output");
    layer.output = NewValue(op.outputs[0], out);
    net.layers.push_back(std::move(layer));
  }

  // The options are three little-endian int32s: padding (1 SAME, 2 VALID), stride width, stride height.
  void AddTransposeConv(const Operator& op) {
    NeedIO(op, 2, 3);
    // Exactly 12 bytes, because the copy below always takes three int32s.
    if (op.customOptions.size() != 12) Unsupported(op, "with options other than padding and strides");
    int32_t fields[3];
    std::memcpy(fields, op.customOptions.data(), 12);
    Layer layer;
    layer.kind = LayerKind::kTransposeConv;
    layer.input = ValueOf(op, op.inputs[0]);
    const Shape in = net.values[static_cast<size_t>(layer.input)];
    const Shape out = ActivationShape(op.outputs[0]);
    const std::vector<int32_t>& w = TensorAt(op.inputs[1]).shape;
    if (w.size() != 4 || w[0] != out.channels || w[3] != in.channels) Unsupported(op, "whose weights do not match");
    layer.kernelH = w[1];
    layer.kernelW = w[2];
    layer.strideW = fields[1];
    layer.strideH = fields[2];
    // With the kernel as large as the stride, every output takes exactly one input texel and no padding arises.
    if ((fields[0] != 1 && fields[0] != 2) || layer.kernelW != layer.strideW || layer.kernelH != layer.strideH ||
        layer.strideW < 1 || layer.strideW > kMaxStride || layer.strideH < 1 || layer.strideH > kMaxStride)
      Unsupported(op, "with a kernel other than its stride");
    // Each input texel fills its own stride-sized block, so 16 x 16 with stride 2 must give 32 x
    // 32.
    if (out.height != in.height * layer.strideH || out.width != in.width * layer.strideW)
      Unsupported(op, "whose output size does not follow from its input");
    layer.weights = Constant(op, op.inputs[1], w, "weight");
    layer.bias = Bias(op, out.channels);
    layer.output = NewValue(op.outputs[0], out);
    net.layers.push_back(std::move(layer));
  }

  const Graph& graph;
  // Built up here and handed over at the end of Build.
  Network net;
  std::map<int, int> consumers;
  // Keyed by tensor index; for a half-float constant that is the DEQUANTIZE output, not its input.
  std::map<int, std::vector<float>> constants;
  std::map<int, int> valueOf;  // tensor index -> value index
};

}  // namespace

// The SAME padding before the first texel. For size 256, kernel 3, stride 2: out is 128, total is
// 127 * 2 + 3 - 256 = 1, and the halving gives 0, so the odd texel goes after the end. With stride
// 1 the total is 2 and one goes before. A stride larger than the kernel can make the sum negative,
// hence the max.
int SamePaddingBefore(int inSize, int kernel, int stride) {
  const int out = (inSize + stride - 1) / stride;
  const int total = std::max(0, (out - 1) * stride + kernel - inSize);
  return total / 2;
}

// SAME rounds size / stride up. VALID counts the starts at which the kernel fits: size 10, kernel
// 3, stride 2 has a span of 8 and gives 4. A kernel larger than the input gives 0, which no
// accepted output shape equals.
int ConvOutputSize(int inSize, int kernel, int stride, bool same) {
  if (same) return (inSize + stride - 1) / stride;
  const int span = inSize - kernel + 1;
  return span < 1 ? 0 : (span + stride - 1) / stride;
}

// Builds the magnitude and then sets the sign bit, which keeps negative zero. 0x3C00 has exponent
// 15 and mantissa 0, so 1024 * 2^-10 = 1; 0xC000 has exponent 16 and the sign, so -(1024 * 2^-9) =
// -2.
float HalfToFloat(uint16_t half) {
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  const int exponent = (half >> 10) & 0x1f;
  const uint32_t mantissa = half & 0x3ffu;
  float magnitude;
  if (exponent == 0) magnitude = std::ldexp(static_cast<float>(mantissa), -24);  // zero and subnormals
  else if (exponent == 31) magnitude = mantissa ? NAN : INFINITY;
  else magnitude = std::ldexp(static_cast<float>(mantissa | 0x400u), exponent - 25);
  uint32_t bits;
  std::memcpy(&bits, &magnitude, 4);
  bits |= sign;
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

bool ReadNetwork(const uint8_t* data, size_t size, Network& network, std::string& error) {
  // Emptied first, so that a failed parse does not leave the caller with an earlier network.
  network = Network();
  tflite_file::Graph graph;
  if (!tflite_file::Read(data, size, graph, error)) return false;
  try {
    Builder(graph).Build(network);
  } catch (const Refused& refused) {
    // Together with the reset above, this means that false always comes with an empty network and
    // a reason from either the parser or Builder.
    network = Network();
    error = refused.why;
    return false;
  }
  return true;
}

}  // namespace person
