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
#include "PersonOpTable.h"
#include "PersonReference.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/model/EmbeddedModels.h"
#include "person/gpu/DriverProbes.h"
#include "person/gpu/NetworkPasses.h"

namespace {

using person::Activation;
using person::LayerKind;
using person::Shape;
using person_op_table::NetworkBuilder;
using person_op_table::NetworkCase;

class PersonNetworkPasses : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // The quad needs the context set up by the base class, and the truncation probe after it needs
    // the quad.
    ASSERT_TRUE(quad.Initialise());
    roundStores = person::TruncatesHalfFloatStores(quad);
  }
  // GL objects go before the base class tears down. This also covers a test that an ASSERT ended
  // before its own `passes.Release()`.
  void TearDown() override {
    passes.Release();
    quad.Release();
    GLTest::TearDown();
  }

  // Uploads a picture tensor (rows from the top) as the network's input texture.
  GLuint Picture(const std::vector<float>& tensor, const Shape& shape) {
    // Tensor row 0 lands in texel row 0, so the picture is stored top row first with no flip. The
    // half-float format rounds the values slightly, while the CPU reference gets the full floats.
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

  // The network's output for a batch of pictures run at once (each the
  // input's shape, stacked in the order given), as texels of every row.
  std::vector<float> RunBatch(const person::Network& network, const std::vector<std::vector<float>>& pictures,
                              int inlineMinTexels = person::kInlineMinTexels,
                              int flatMaxTexels = person::kFlatMaxTexels) {
    const Shape shape = network.values[static_cast<size_t>(network.input)];
    std::vector<float> stacked;
    for (const std::vector<float>& picture : pictures) stacked.insert(stacked.end(), picture.begin(), picture.end());
    Shape tall = shape;
    tall.height *= static_cast<int>(pictures.size());
    const GLuint input = Picture(stacked, tall);
    passes.SetBatch(static_cast<int>(pictures.size()));
    const bool ran = Run(network, input, inlineMinTexels, flatMaxTexels);
    passes.SetBatch(1);
    std::vector<float> texels;
    if (ran) {
      const Shape out = passes.Plan().values[static_cast<size_t>(passes.Plan().output)];
      texels.resize(static_cast<size_t>(out.width) * out.height * pictures.size() * 4);
      glBindTexture(GL_TEXTURE_2D, passes.Output());
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glDeleteTextures(1, &input);
    passes.Release();
    return texels;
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
  // Set once in SetUp, before the first Run, and passed to every build step.
  bool roundStores = false;
};

std::vector<float> RandomPicture(const Shape& shape, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::vector<float> picture(static_cast<size_t>(shape.height) * shape.width * 3);
  for (float& v : picture) v = value(random);
  return picture;
}

TEST_F(PersonNetworkPasses, EveryOpKindMatchesTheReference) {
  const std::vector<NetworkCase> cases = person_op_table::Cases();
  const std::vector<person_op_table::Storage> storages = person_op_table::Storages();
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

// Every op kind and fold, in either storage, run on a batch of pictures
// gives each picture exactly the output it gives alone: no read crosses into
// another picture's rows (the convolutions' padding, the means, the gates,
// the resizes and the residuals stay within their own).
TEST_F(PersonNetworkPasses, ABatchGivesEachPictureExactlyWhatItGivesAlone) {
  for (const auto& storage : person_op_table::Storages())
  for (const NetworkCase& c : person_op_table::Cases()) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(storage.name);
    NetworkBuilder builder(c.height, c.width, 7);
    int output = c.build(builder);
    if (builder.Of(output).channels > 4) output = builder.Conv(output, 4, 1, 1);
    const person::Network network = builder.Finish(output);
    const std::vector<std::vector<float>> pictures = {RandomPicture(network.values[0], 11),
                                                      RandomPicture(network.values[0], 12)};
    const std::vector<float> batch = RunBatch(network, pictures, storage.inlineMinTexels, storage.flatMaxTexels);
    ASSERT_FALSE(batch.empty());
    const size_t perPicture = batch.size() / pictures.size();
    for (size_t k = 0; k < pictures.size(); ++k) {
      const std::vector<float> alone = RunBatch(network, {pictures[k]}, storage.inlineMinTexels, storage.flatMaxTexels);
      ASSERT_EQ(alone.size(), perPicture);
      size_t differing = 0;
      for (size_t i = 0; i < perPicture; ++i) differing += alone[i] != batch[k * perPicture + i];
      EXPECT_EQ(differing, 0u) << "picture " << k;
    }
  }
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
      // Image rows count from the bottom, the tensor's from the top: for a height of 144, row 0
      // reads image row 143. Alpha is dropped.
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
    // Nothing resizes the picture on this path, so it must already have the network's input shape.
    ASSERT_EQ(shape, network.values[static_cast<size_t>(network.input)]);
    const std::vector<float> reference = person_reference::RunNetwork(network, picture)[static_cast<size_t>(network.output)];
    // `network` is passed by copy, which leaves it whole for the next photograph; the programs are
    // built anew each time because of the Release at the loop's end.
    ASSERT_TRUE(Run(network, Picture(picture, shape)));
    const std::vector<float> gpu = ReadValue(network.output);
    ASSERT_EQ(gpu.size(), reference.size());
    double difference = 0;
    size_t agree = 0, person = 0;
    for (size_t i = 0; i < gpu.size(); ++i) {
      difference += std::fabs(gpu[i] - reference[i]);
      // The comparison adds 0 or 1; a probability of exactly 0.5 counts as the lower side on both
      // runs.
      agree += (gpu[i] > 0.5f) == (reference[i] > 0.5f);
      person += reference[i] > 0.5f;
    }
    difference /= static_cast<double>(gpu.size());
    const double agreement = static_cast<double>(agree) / static_cast<double>(gpu.size());
    std::printf("%s: mean |gpu - reference| %.5f, same side of 0.5 %.4f %%, person %.1f %%\n", file, difference,
                100.0 * agreement, 100.0 * static_cast<double>(person) / static_cast<double>(gpu.size()));
    EXPECT_LT(difference, 1.0 / 255.0);
    // For an output of 256 x 144 = 36864 values, at most 184 may fall on different sides.
    EXPECT_GT(agreement, 0.995);
    // Guards the agreement above, which an almost empty mask would reach trivially. For 36864
    // values the division gives 1843, so the reference must mark at least 1844.
    EXPECT_GT(person, gpu.size() / 20);  // a person is there
    passes.Release();
  }
}

// The landscape model on three photographs at once: each gets the bits it gets alone.
TEST_F(PersonNetworkPasses, LandscapeModelBatchGivesEachPhotographItsOwnOutput) {
  person::Network network;
  std::string error;
  ASSERT_TRUE(person::ReadNetwork(embedded::kPersonLandscapeModel, embedded::kPersonLandscapeModelSize, network,
                                  error))
      << error;
  std::vector<std::vector<float>> pictures;
  for (const char* file : {"astronaut-256x144.png", "camera-256x144.png", "grace_hopper-256x144.png"}) {
    Shape shape;
    pictures.push_back(PictureTensor(file, shape));
  }
  const std::vector<float> batch = RunBatch(network, pictures);
  ASSERT_FALSE(batch.empty());
  const size_t perPicture = batch.size() / pictures.size();
  for (size_t k = 0; k < pictures.size(); ++k) {
    const std::vector<float> alone = RunBatch(network, {pictures[k]});
    ASSERT_EQ(alone.size(), perPicture);
    size_t differing = 0;
    for (size_t i = 0; i < perPicture; ++i) differing += alone[i] != batch[k * perPicture + i];
    EXPECT_EQ(differing, 0u) << "picture " << k;
  }
}

}  // namespace
