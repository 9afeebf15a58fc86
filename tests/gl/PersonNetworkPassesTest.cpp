// The person network's passes on llvmpipe against the CPU reference: one
// table of small networks, each op kind with its kernels, strides, paddings,
// channel counts that do not fill a slice, and the folds (residual adds, gates,
// sums and resizes read by the next pass); then the whole landscape model.
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "common/Image.h"
#include "PersonReference.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/model/EmbeddedModels.h"
#include "person/gpu/DriverProbes.h"
#include "person/gpu/NetworkPasses.h"

namespace {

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
  int Depthwise(int input, int kernel, int stride, bool same = true, Activation act = Activation::kNone) {
    return Convolution(LayerKind::kDepthwise, input, Of(input).channels, kernel, stride, same, act);
  }
  int Transpose(int input, int channels, int stride, Activation act) {
    person::Layer layer;
    layer.kind = LayerKind::kTransposeConv;
    layer.input = input;
    layer.kernelH = layer.kernelW = layer.strideH = layer.strideW = stride;
    layer.activation = act;
    const Shape in = Of(input);
    layer.weights = Random(static_cast<size_t>(channels) * stride * stride * in.channels, in.channels);
    layer.bias = Random(static_cast<size_t>(channels), 4);
    return Push(std::move(layer), {in.height * stride, in.width * stride, channels});
  }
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
    layer.padTop = same ? person::SamePaddingBefore(in.height, kernel, stride) : 0;
    layer.padLeft = same ? person::SamePaddingBefore(in.width, kernel, stride) : 0;
    const size_t taps = static_cast<size_t>(kernel) * kernel;
    const int fanIn = kind == LayerKind::kConv ? static_cast<int>(taps) * in.channels : static_cast<int>(taps);
    layer.weights = Random(kind == LayerKind::kConv ? channels * taps * in.channels : taps * channels, fanIn);
    layer.bias = Random(static_cast<size_t>(channels), 4);
    return Push(std::move(layer), out);
  }
  std::vector<float> Random(size_t count, int fanIn) {
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const float scale = 1.5f / std::sqrt(static_cast<float>(fanIn));
    std::vector<float> values(count);
    for (float& v : values) v = value(random) * scale;
    return values;
  }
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

class PersonNetworkPasses : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(quad.Initialise());
    roundStores = person::TruncatesHalfFloatStores(quad);
  }
  void TearDown() override {
    passes.Release();
    quad.Release();
    GLTest::TearDown();
  }

  // Uploads a picture tensor (rows from the top) as the network's input texture.
  GLuint Picture(const std::vector<float>& tensor, const Shape& shape) {
    std::vector<RGBA> texels(static_cast<size_t>(shape.height) * shape.width);
    for (size_t i = 0; i < texels.size(); ++i)
      texels[i] = {tensor[3 * i], tensor[3 * i + 1], tensor[3 * i + 2], 0.0f};
    return MakeTexture(shape.width, shape.height, texels, GL_NEAREST, GL_RGBA16F);
  }

  // Builds every program and runs the network once.
  bool Run(person::Network network, GLuint picture, int inlineMinTexels = person::kInlineMinTexels,
           int flatMaxTexels = person::kFlatMaxTexels) {
    std::string error;
    passes.SetInlineMinTexels(inlineMinTexels);
    passes.SetFlatMaxTexels(flatMaxTexels);
    if (!passes.Prepare(std::move(network), error)) {
      ADD_FAILURE() << error;
      return false;
    }
    for (int step = 0; step < 1000; ++step) {
      const auto state = passes.BuildStep(picture, quad, roundStores);
      if (state == person::NetworkPasses::BuildState::kFailed) return false;
      if (state == person::NetworkPasses::BuildState::kReady) break;
    }
    passes.Run(picture, quad);
    return glGetError() == GL_NO_ERROR;
  }

  // A stored value read back as height x width x channels.
  std::vector<float> ReadValue(int value) {
    const Shape shape = passes.Plan().values[static_cast<size_t>(value)];
    const GLuint texture = passes.ValueTexture(value);
    std::vector<float> tensor(static_cast<size_t>(shape.height) * shape.width * shape.channels);
    if (texture == 0) return {};
    if (value == passes.Plan().output) {
      std::vector<float> texels(static_cast<size_t>(shape.height) * shape.width * 4);
      glBindTexture(GL_TEXTURE_2D, texture);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      for (size_t i = 0; i < texels.size() / 4; ++i)
        for (int c = 0; c < shape.channels; ++c) tensor[i * shape.channels + c] = texels[4 * i + c];
      return tensor;
    }
    const size_t plane = static_cast<size_t>(shape.height) * shape.width;
    if (passes.ValueIsFlat(value)) {
      // Slice s at columns s*stride on.
      const int slices = shape.Slices();
      const int stride = passes.FlatStride(value);
      std::vector<float> texels(static_cast<size_t>(shape.height) * stride * slices * 4);
      glBindTexture(GL_TEXTURE_2D, texture);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
          for (int c = 0; c < shape.channels; ++c)
            tensor[(static_cast<size_t>(y) * shape.width + x) * shape.channels + c] =
                texels[((static_cast<size_t>(y) * slices * stride) + c / 4 * stride + x) * 4 + c % 4];
      return tensor;
    }
    GLint layers = 0;
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &layers);
    std::vector<float> texels(static_cast<size_t>(shape.height) * shape.width * 4 * layers);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    for (size_t i = 0; i < plane; ++i)
      for (int c = 0; c < shape.channels; ++c) tensor[i * shape.channels + c] = texels[(c / 4 * plane + i) * 4 + c % 4];
    return tensor;
  }

  ffglex::FFGLScreenQuad quad;
  person::NetworkPasses passes;
  bool roundStores = false;
};

std::vector<float> RandomPicture(const Shape& shape, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::vector<float> picture(static_cast<size_t>(shape.height) * shape.width * 3);
  for (float& v : picture) v = value(random);
  return picture;
}

struct NetworkCase {
  const char* name;
  int height, width;
  std::function<int(NetworkBuilder&)> build;  // returns the output value
  bool runsBeforeTheResize = false;  // a convolution of a resized read runs at the smaller size
};

TEST_F(PersonNetworkPasses, EveryOpKindMatchesTheReference) {
  const NetworkCase cases[] = {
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
         return b.Conv(b.Binary(LayerKind::kMul, b.Conv(x, 260, 1, 1), gate), 4, 1, 1);
       }},
      {"1x1 conv narrowing a resized read runs at the smaller size; its resize joins a sum, a mean and a copy", 10,
       16,
       [](NetworkBuilder& b) {
         const int x = b.Conv(b.Picture(), 40, 3, 2, true, Activation::kRelu);
         const Shape s = b.Of(x);
         const int narrow = b.Conv(b.Resize(x, 2 * s.height, 2 * s.width), 4, 1, 1);
         const int sum = b.Binary(LayerKind::kAdd, b.Conv(b.Picture(), 4, 1, 1), narrow);
         const int gate = b.Conv(b.Mean(sum), 4, 1, 1, true, Activation::kSigmoid);
         return b.Conv(b.Binary(LayerKind::kMul, sum, gate), 4, 3, 1);
       },
       true},
  };
  // Array tensors with the weights read from the uniform buffer or written
  // into the programs, flat tensors, and both in one network.
  const struct {
    const char* name;
    int inlineMinTexels, flatMaxTexels;
  } storages[] = {
      {"array tensors, weights in the uniform buffer", 1 << 30, 0},
      {"array tensors, weights written in", 0, 0},
      {"flat tensors", 0, 1 << 30},
      {"flat tensors of at most 40 texels, the others array with weights written in", 0, 40},
  };
  int mixedNetworks = 0;  // networks with flat and array tensors side by side
  for (const auto& storage : storages)
  for (const NetworkCase& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(storage.name);
    NetworkBuilder builder(c.height, c.width, 7);
    int output = c.build(builder);
    if (builder.Of(output).channels > 4) output = builder.Conv(output, 4, 1, 1);  // the network's output is one slice
    const person::Network network = builder.Finish(output);
    const std::vector<float> picture = RandomPicture(network.values[0], 11);
    const std::vector<std::vector<float>> reference = person_reference::RunNetwork(network, picture);
    ASSERT_TRUE(Run(network, Picture(picture, network.values[0]), storage.inlineMinTexels, storage.flatMaxTexels));
    // The plan and the layouts did what the case and the storage are about.
    const person::PassPlan& plan = passes.Plan();
    int flatValues = 0, arrayValues = 0;
    for (size_t v = 1; v < plan.values.size(); ++v) {
      if (passes.ValueTexture(static_cast<int>(v)) == 0 || static_cast<int>(v) == plan.output) continue;
      (passes.ValueIsFlat(static_cast<int>(v)) ? flatValues : arrayValues) += 1;
    }
    if (storage.flatMaxTexels == 0) {
      EXPECT_EQ(flatValues, 0);
    }
    if (storage.flatMaxTexels == 1 << 30 && arrayValues + flatValues > 0) {
      EXPECT_GT(flatValues, 0);
    }
    if (storage.flatMaxTexels == 40) mixedNetworks += flatValues > 0 && arrayValues > 0;
    bool commuted = false;
    for (const person::Pass& pass : plan.passes)
      commuted = commuted || (pass.kind == person::PassKind::kConv && !pass.read.resize &&
                              pass.output >= static_cast<int>(network.values.size()));
    EXPECT_EQ(commuted, c.runsBeforeTheResize);
    int compared = 0;
    for (size_t v = 1; v < reference.size(); ++v) {
      const std::vector<float> gpu = ReadValue(static_cast<int>(v));
      if (gpu.empty()) continue;  // folded into a read, never stored
      ++compared;
      double worst = 0;
      for (size_t i = 0; i < gpu.size(); ++i)
        worst = std::max(worst, std::fabs(gpu[i] - reference[v][i]) / (1.0 + std::fabs(reference[v][i])));
      EXPECT_LT(worst, 4e-3) << "value " << v;
    }
    EXPECT_GE(compared, 1);
    passes.Release();
  }
  EXPECT_GE(mixedNetworks, 3);
}

// A photograph as the network's input: RGB in 0..1, the top row first.
std::vector<float> PictureTensor(const std::string& file, Shape& shape) {
  fxhost::Image image;
  std::string error;
  if (!fxhost::ReadPng(std::string(BLOOMVALE_SOURCE_DIR) + "/tests/person/pictures/" + file, image, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  shape = {static_cast<int>(image.height), static_cast<int>(image.width), 3};
  std::vector<float> tensor;
  for (unsigned row = 0; row < image.height; ++row)
    for (unsigned x = 0; x < image.width; ++x) {
      const fxhost::Rgba8 c = image.At(x, image.height - 1 - row);
      for (const std::uint8_t v : {c.r, c.g, c.b}) tensor.push_back(static_cast<float>(v) / 255.0f);
    }
  return tensor;
}

// The whole landscape model on photographs against the double-precision
// reference: the means of the probability and which side of 0.5 each pixel
// falls (single pixels near the edge move far with tiny input changes).
TEST_F(PersonNetworkPasses, LandscapeModelMatchesTheReferenceOnPhotographs) {
  person::Network network;
  std::string error;
  ASSERT_TRUE(person::ReadNetwork(embedded::kPersonLandscapeModel, embedded::kPersonLandscapeModelSize, network,
                                  error))
      << error;
  for (const char* file : {"astronaut-256x144.png", "camera-256x144.png", "grace_hopper-256x144.png"}) {
    SCOPED_TRACE(file);
    Shape shape;
    const std::vector<float> picture = PictureTensor(file, shape);
    ASSERT_EQ(shape, network.values[static_cast<size_t>(network.input)]);
    const std::vector<float> reference = person_reference::RunNetwork(network, picture)[static_cast<size_t>(network.output)];
    ASSERT_TRUE(Run(network, Picture(picture, shape)));
    const std::vector<float> gpu = ReadValue(network.output);
    ASSERT_EQ(gpu.size(), reference.size());
    double difference = 0;
    size_t agree = 0, person = 0;
    for (size_t i = 0; i < gpu.size(); ++i) {
      difference += std::fabs(gpu[i] - reference[i]);
      agree += (gpu[i] > 0.5f) == (reference[i] > 0.5f);
      person += reference[i] > 0.5f;
    }
    difference /= static_cast<double>(gpu.size());
    const double agreement = static_cast<double>(agree) / static_cast<double>(gpu.size());
    std::printf("%s: mean |gpu - reference| %.5f, same side of 0.5 %.4f %%, person %.1f %%\n", file, difference,
                100.0 * agreement, 100.0 * static_cast<double>(person) / static_cast<double>(gpu.size()));
    EXPECT_LT(difference, 1.0 / 255.0);
    EXPECT_GT(agreement, 0.995);
    EXPECT_GT(person, gpu.size() / 20);  // a person is there
    passes.Release();
  }
}

}  // namespace
