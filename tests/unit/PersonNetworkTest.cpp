// The person model reader and the pass plan, without GL: the real models read
// into the layer list with the sizes measured independently of this reader,
// damaged or foreign models refused with a reason, and the plan's passes
// reading only what earlier passes stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "person/model/EmbeddedModels.h"
#include "person/model/Network.h"
#include "person/plan/PassPlan.h"

#ifndef BLOOMVALE_SOURCE_DIR
#error "BLOOMVALE_SOURCE_DIR must name the source tree"
#endif

namespace {

using person::LayerKind;

// Reads a whole model from the source tree. A file that can't be opened gives an empty vector, not
// an error here, so callers find out from their own emptiness check or from ReadNetwork refusing
// zero bytes.
std::vector<uint8_t> ReadModelFile(const char* name) {
  std::ifstream file(std::string(BLOOMVALE_SOURCE_DIR) + "/third_party/mediapipe-selfie-segmentation/" + name,
                     std::ios::binary);
  // The streambuf iterator takes raw bytes without skipping whitespace, and the empty braces are
  // the end-of-stream iterator.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Returns a fresh copy of the embedded model, so the tests can cut or patch it without touching
// the array built into the program.
std::vector<uint8_t> Landscape() {
  return std::vector<uint8_t>(embedded::kPersonLandscapeModel,
                              embedded::kPersonLandscapeModel + embedded::kPersonLandscapeModelSize);
}

// Counts the multiplications of one inference from the layer shapes alone. For the landscape
// model's first convolution that is 72 x 128 x 16 outputs, 9 taps and 3 input channels: 3,981,312.
// Adds, gates, means and resizes count nothing.
double MultiplyAdds(const person::Network& network) {
  double total = 0;
  for (const person::Layer& layer : network.layers) {
    const person::Shape& in = network.values[static_cast<size_t>(layer.input)];
    const person::Shape& out = network.values[static_cast<size_t>(layer.output)];
    const double outputs = static_cast<double>(out.height) * out.width * out.channels;
    const double taps = static_cast<double>(layer.kernelH) * layer.kernelW;
    if (layer.kind == LayerKind::kConv) total += outputs * taps * in.channels;
    // A depthwise output channel reads only its own input channel, so there is no factor for the
    // input channels.
    if (layer.kind == LayerKind::kDepthwise) total += outputs * taps;
    // No taps factor: the reader accepts only a kernel equal to the stride, so the kernel's
    // footprints never overlap and each output pixel gets one tap per input channel.
    if (layer.kind == LayerKind::kTransposeConv) total += outputs * in.channels;
  }
  return total;
}

size_t Parameters(const person::Network& network) {
  size_t total = 0;
  for (const person::Layer& layer : network.layers) total += layer.weights.size() + layer.bias.size();
  return total;
}

// The finite cases sit at the format's edges: 0x7bff is the largest finite half, 0x0001 and 0x03ff
// the smallest and largest subnormals, 0x0400 the smallest normal. The comparison is exact because
// a float can hold every half without rounding.
TEST(PersonModel, HalfFloatsDecode) {
  const struct {
    uint16_t half;
    float value;
  } cases[] = {{0x3c00, 1.0f},          {0xc000, -2.0f},       {0x7bff, 65504.0f},
               {0x0001, 5.9604645e-8f}, {0x03ff, 6.0975552e-5f}, {0x0400, 6.1035156e-5f},
               {0x3555, 0.33325195f},   {0x0000, 0.0f}};
  for (const auto& c : cases) EXPECT_EQ(person::HalfToFloat(c.half), c.value) << std::hex << c.half;
  // Negative zero compares equal to 0.0f, so only the sign bit shows that it was kept; likewise
  // NaN equals nothing, itself included, and needs isnan.
  EXPECT_TRUE(std::signbit(person::HalfToFloat(0x8000)));
  EXPECT_TRUE(std::isinf(person::HalfToFloat(0x7c00)));
  EXPECT_TRUE(std::isnan(person::HalfToFloat(0x7e00)));
}

// The output size is the input over the stride, rounded up; the zeros needed are (out - 1) *
// stride + kernel - in, and the smaller half goes before. For 18, 5, 2: out is 9, 16 + 5 - 18 = 3
// zeros, 1 before and 2 after. For 144, 3, 2 the single zero goes after, so before is 0.
TEST(PersonModel, SamePaddingAsTensorFlowLite) {
  // in, kernel, stride -> zeros before, output size
  const struct {
    int in, kernel, stride, before, out;
  } cases[] = {{144, 3, 2, 0, 72}, {256, 3, 2, 0, 128}, {18, 5, 2, 1, 9}, {9, 5, 1, 2, 9},
               {17, 3, 2, 1, 9},   {16, 5, 2, 1, 8},    {1, 1, 1, 0, 1},  {7, 3, 1, 1, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(person::SamePaddingBefore(c.in, c.kernel, c.stride), c.before) << c.in << " " << c.kernel;
    EXPECT_EQ(person::ConvOutputSize(c.in, c.kernel, c.stride, true), c.out) << c.in << " " << c.kernel;
  }
  // Without SAME padding only whole kernel positions count: (10 - 3) / 1 + 1 = 8, and with stride
  // 2, 7 / 2 rounded down plus 1 = 4.
  EXPECT_EQ(person::ConvOutputSize(10, 3, 1, false), 8);
  EXPECT_EQ(person::ConvOutputSize(10, 3, 2, false), 4);
}

// The sizes measured on the models by other tools: input shapes, multiply-adds
// (33.3 M and 59.2 M) and 106,401 parameters each.
TEST(PersonModel, RealModelsReadWithTheirKnownSizes) {
  const struct {
    const char* file;
    person::Shape input;
    double multiplyAddsMillions;
  } models[] = {{"selfie_segmentation_landscape.tflite", {144, 256, 3}, 33.3},
                {"selfie_segmentation.tflite", {256, 256, 3}, 59.2}};
  for (const auto& model : models) {
    SCOPED_TRACE(model.file);
    const std::vector<uint8_t> bytes = ReadModelFile(model.file);
    // Stops here if the file was not found, which would otherwise look like a model the reader
    // refused.
    ASSERT_FALSE(bytes.empty());
    person::Network network;
    std::string error;
    ASSERT_TRUE(person::ReadNetwork(bytes.data(), bytes.size(), network, error)) << error;
    EXPECT_EQ(network.values[static_cast<size_t>(network.input)], model.input);
    EXPECT_EQ(network.values[static_cast<size_t>(network.output)],
              (person::Shape{model.input.height, model.input.width, 1}));
    // The expected figures are rounded to one decimal of a million, so the tolerance is half of
    // that last digit.
    EXPECT_NEAR(MultiplyAdds(network) / 1e6, model.multiplyAddsMillions, 0.05);
    EXPECT_EQ(Parameters(network), 106401u);
    // The graph ends in a sigmoid, fused into the transposed convolution.
    EXPECT_EQ(network.layers.back().kind, LayerKind::kTransposeConv);
    EXPECT_EQ(network.layers.back().activation, person::Activation::kSigmoid);
  }
  // The embedded model is the landscape file, byte for byte.
  EXPECT_EQ(Landscape(), ReadModelFile("selfie_segmentation_landscape.tflite"));
}

TEST(PersonModel, LandscapeLayersAsTheGraphHasThem) {
  const std::vector<uint8_t> bytes = Landscape();
  person::Network network;
  std::string error;
  ASSERT_TRUE(person::ReadNetwork(bytes.data(), bytes.size(), network, error)) << error;
  // Indexed by the kind's numeric value, so a kind numbered 7 or above would need a larger array.
  // The counts below add up to 92 layers.
  int counts[7] = {};
  for (const person::Layer& layer : network.layers) ++counts[static_cast<int>(layer.kind)];
  EXPECT_EQ(counts[static_cast<int>(LayerKind::kConv)], 43);
  EXPECT_EQ(counts[static_cast<int>(LayerKind::kDepthwise)], 11);
  EXPECT_EQ(counts[static_cast<int>(LayerKind::kTransposeConv)], 1);
  EXPECT_EQ(counts[static_cast<int>(LayerKind::kAdd)], 14);
  EXPECT_EQ(counts[static_cast<int>(LayerKind::kMul)], 10);
  EXPECT_EQ(counts[static_cast<int>(LayerKind::kMean)], 10);
  EXPECT_EQ(counts[static_cast<int>(LayerKind::kResizeBilinear)], 3);
  // The first layer: 3x3 stride 2 from the picture, hard-swish, SAME padding that is all after.
  const person::Layer& first = network.layers.front();
  EXPECT_EQ(first.kind, LayerKind::kConv);
  EXPECT_EQ(first.kernelH, 3);
  EXPECT_EQ(first.strideW, 2);
  EXPECT_EQ(first.padTop, 0);
  EXPECT_EQ(first.activation, person::Activation::kHardSwish);
  EXPECT_EQ(network.values[static_cast<size_t>(first.output)], (person::Shape{72, 128, 16}));
}

// Replaces every occurrence of `from` in the model by `to` (same length).
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, const std::string& from, const std::string& to) {
  // A different length would shift everything behind it and break the offsets stored in the model,
  // so a test would fail for the wrong reason.
  EXPECT_EQ(from.size(), to.size());
  auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  EXPECT_NE(at, bytes.end()) << "pattern not in the model";
  // If the pattern was not found, the loop does not run and the bytes come back unchanged, with
  // the failure above recorded.
  for (; at != bytes.end(); at = std::search(at + 1, bytes.end(), from.begin(), from.end()))
    std::copy(to.begin(), to.end(), at);
  return bytes;
}

// Builds the string byte by byte because the patterns contain zeros, at which a string made from a
// plain literal would end.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(PersonModel, DamagedOrForeignModelsAreRefusedWithAReason) {
  const std::vector<uint8_t> model = Landscape();
  // The transposed convolution's options: a 12-byte vector {padding, stride w, stride h}.
  const std::string transposeOptions = Bytes({12, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0});
  // The reason is only a part of the expected error text. In the last case the stride width goes
  // from 2 to 3 while the weights, and so the kernel, stay as they were; that mismatch is what
  // gets refused.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "malformed model"},
      {"header only", std::vector<uint8_t>(model.begin(), model.begin() + 8), "malformed model"},
      {"cut in the middle", std::vector<uint8_t>(model.begin(), model.begin() + model.size() / 2), "malformed"},
      {"last byte missing", std::vector<uint8_t>(model.begin(), model.end() - 1), "malformed"},
      {"no identifier", Patched(model, "TFL3", "XXXX"), "no TFL3 identifier"},
      {"unknown custom operator", Patched(model, "Convolution2DTransposeBias", "Convolution2DTransposeBiaZ"),
       "custom operator \"Convolution2DTransposeBiaZ\" is not supported"},
      {"transposed convolution of stride 3",
       Patched(model, transposeOptions, Bytes({12, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0})), "kernel other than its stride"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    person::Network network;
    std::string error;
    EXPECT_FALSE(person::ReadNetwork(c.bytes.data(), c.bytes.size(), network, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // A refusal must not leave a half-read layer list behind.
    EXPECT_TRUE(network.layers.empty());
  }
  person::Network network;
  std::string error;
  // A null pointer with a nonzero size has to be refused before any byte is read.
  EXPECT_FALSE(person::ReadNetwork(nullptr, 100, network, error));
}

TEST(PersonModel, PassesReadOnlyWhatEarlierPassesStored) {
  for (const bool joinSqueezeExcite : {false, true})
  for (const char* file : {"selfie_segmentation_landscape.tflite", "selfie_segmentation.tflite"}) {
    SCOPED_TRACE(file);
    SCOPED_TRACE(joinSqueezeExcite ? "squeeze-excite pairs joined" : "every convolution a pass");
    const std::vector<uint8_t> bytes = ReadModelFile(file);
    person::Network network;
    person::PassPlan plan;
    std::string error;
    ASSERT_TRUE(person::ReadNetwork(bytes.data(), bytes.size(), network, error)) << error;
    ASSERT_TRUE(person::PlanPasses(network, plan, error, joinSqueezeExcite)) << error;
    // Marks the values stored so far, walking the passes in order; at the start only the network's
    // input exists.
    std::vector<bool> written(plan.values.size(), false);
    written[static_cast<size_t>(plan.input)] = true;
    int residuals = 0, copies = 0, squeezes = 0;
    for (const person::Pass& pass : plan.passes) {
      for (int value : {pass.read.a, pass.read.gate, pass.read.b, pass.residual}) {
        // A negative index means the pass doesn't use that input.
        if (value < 0) continue;
        EXPECT_TRUE(written[static_cast<size_t>(value)]) << "value " << value;
      }
      // A gate is one texel per slice, a factor for each channel that applies to the whole
      // picture.
      if (pass.read.gate >= 0) {
        const person::Shape gate = plan.values[static_cast<size_t>(pass.read.gate)];
        EXPECT_EQ(gate.height * gate.width, 1);
      }
      // Checked before the mark is set, so a second pass storing the same value is caught.
      EXPECT_FALSE(written[static_cast<size_t>(pass.output)]) << "value " << pass.output << " written twice";
      written[static_cast<size_t>(pass.output)] = true;
      residuals += pass.residual >= 0;
      copies += pass.kind == person::PassKind::kCopy;
      squeezes += pass.kind == person::PassKind::kSqueezeExcite;
      const person::SliceGroups groups =
          person::GroupSlices(plan.values[static_cast<size_t>(pass.output)].Slices(), person::WeightVec4PerSlice(pass),
                              person::kMaxWeightVec4);
      // Zero would mean that a single slice's weights already exceed what one draw can hold.
      EXPECT_GE(groups.perDraw, 1);
      EXPECT_LE(groups.perDraw * person::WeightVec4PerSlice(pass), person::kMaxWeightVec4);
    }
    EXPECT_TRUE(written[static_cast<size_t>(plan.output)]);
    // Every add and every gate folds into a convolution or a read: no copies.
    EXPECT_EQ(copies, 0);
    EXPECT_GT(residuals, 0);
    // The small squeeze-excite pairs join when asked to.
    EXPECT_EQ(squeezes > 0, joinSqueezeExcite);
  }
}

// The cases show two limits on a draw, 8 slices and 1024 weight vec4s, with the slices then spread
// evenly over the fewest draws. For 18 slices of 72, the weights would allow 14 but the cap is 8,
// so 3 draws of 6. For 32 slices of 200, 1024 / 200 allows 5, so 7 draws.
TEST(PersonModel, SlicesGroupedByDrawsAndWeights) {
  const struct {
    int slices, weights, perDraw, draws;
  } cases[] = {{4, 4, 4, 1},     {32, 128, 8, 4}, {22, 96, 8, 3},   {18, 72, 6, 3},
               {32, 200, 5, 7},  {1, 1024, 1, 1}, {6, 9, 6, 1},     {2, 0, 2, 1}};
  for (const auto& c : cases) {
    const person::SliceGroups groups = person::GroupSlices(c.slices, c.weights, person::kMaxWeightVec4);
    EXPECT_EQ(groups.perDraw, c.perDraw) << c.slices << " " << c.weights;
    EXPECT_EQ(groups.draws, c.draws) << c.slices << " " << c.weights;
  }
  // One vec4 over the limit: not even one slice fits, and perDraw reports that as 0.
  EXPECT_EQ(person::GroupSlices(4, 1025, person::kMaxWeightVec4).perDraw, 0);
  // Weights written into programs: at most 256 vec4s a draw here.
  EXPECT_EQ(person::GroupSlices(18, 64, 256).perDraw, 4);
  // Four draws of 4 slices leave 2 over, which take a fifth.
  EXPECT_EQ(person::GroupSlices(18, 64, 256).draws, 5);
}

}  // namespace
