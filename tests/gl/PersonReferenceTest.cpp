// The person network as the plugin runs it (the person stage on llvmpipe:
// input reduction, network) against an independent runtime, LiteRT.js
// (TensorFlow Lite's JavaScript runtime, installed from npm by the test
// fixture; PERSON_REFERENCE_RUNNER names its runner), given the same input
// tensor: pictures exactly the tensor's size, so the reduction changes
// nothing. Per picture: the mean absolute difference of the probability and
// the share of pixels on the same side of 0.5 (single pixels near an edge
// move far with half a grey level of input, so no maxima).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "common/Image.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/model/EmbeddedModels.h"
#include "person/PersonStage.h"

namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = BLOOMVALE_SOURCE_DIR;

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

bool WriteFloats(const std::string& path, const std::vector<float>& values) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
  return static_cast<bool>(file);
}

std::vector<float> ReadFloats(const std::string& path) {
  const std::vector<unsigned char> bytes = ReadBytes(path);
  std::vector<float> values(bytes.size() / 4);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(values.size() * 4),
            reinterpret_cast<unsigned char*>(values.data()));
  return values;
}

class PersonReference : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(quad.Initialise());
  }
  void TearDown() override {
    stage.Release();
    quad.Release();
    GLTest::TearDown();
  }

  // The network's output for a picture, as the person stage computes it
  // (row 0 the picture's top); empty when the stage does not get ready.
  std::vector<float> PluginProbability(const fxhost::Image& picture) {
    const GLuint input = UploadRgba8(picture);
    const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
    for (int frame = 0; frame < 1000 && !stage.Ready(); ++frame) stage.Run(input, 1.0f, 1.0f, w, h, quad);
    if (!stage.Ready()) return {};
    stage.Run(input, 1.0f, 1.0f, w, h, quad);
    // The output holds the whole batch; the whole picture is its first rows.
    GLint rows = 0;
    glBindTexture(GL_TEXTURE_2D, stage.Network().Output());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &rows);
    if (rows < h) return {};
    std::vector<float> texels(static_cast<size_t>(w) * rows * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &input);
    std::vector<float> probability(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < probability.size(); ++i) probability[i] = texels[4 * i];
    return probability;
  }

  GLuint UploadRgba8(const fxhost::Image& picture) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(picture.width),
                 static_cast<GLsizei>(picture.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
  }

  ffglex::FFGLScreenQuad quad;
  person::PersonStage stage;
};

// The input tensor of a picture: RGB / 255, the top row first.
std::vector<float> InputTensor(const fxhost::Image& picture) {
  std::vector<float> tensor;
  for (unsigned row = 0; row < picture.height; ++row)
    for (unsigned x = 0; x < picture.width; ++x) {
      const fxhost::Rgba8 c = picture.At(x, picture.height - 1 - row);
      for (const std::uint8_t v : {c.r, c.g, c.b}) tensor.push_back(static_cast<float>(v) / 255.0f);
    }
  return tensor;
}

TEST_F(PersonReference, BothModelsAgreeWithLiteRT) {
  const char* runner = std::getenv("PERSON_REFERENCE_RUNNER");
  ASSERT_NE(runner, nullptr) << "PERSON_REFERENCE_RUNNER names run_tflite.mjs (scripts/person-reference.sh installs it)";
  const fs::path work = fs::temp_directory_path() / ("person-reference-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const std::string modelDir = kSourceDir + "/third_party/mediapipe-selfie-segmentation/";
  const struct {
    const char* model;
    const char* suffix;  // the pictures' size
  } models[] = {{"selfie_segmentation_landscape.tflite", "-256x144.png"}, {"selfie_segmentation.tflite", "-256x256.png"}};
  const char* pictures[] = {"astronaut", "camera", "grace_hopper", "rocket", "coffee", "chelsea"};

  for (const auto& model : models) {
    SCOPED_TRACE(model.model);
    const std::vector<unsigned char> modelBytes = ReadBytes(modelDir + model.model);
    ASSERT_FALSE(modelBytes.empty());
    stage.SetModel(modelBytes.data(), modelBytes.size());
    // The reference's outputs for every picture, in one run of the runtime.
    std::string command = std::string("node '") + runner + "' '" + modelDir + model.model + "'";
    std::vector<fxhost::Image> images;
    for (const char* name : pictures) {
      fxhost::Image image;
      std::string error;
      ASSERT_TRUE(fxhost::ReadPng(kSourceDir + "/tests/person/pictures/" + name + model.suffix, image, &error)) << error;
      const std::string in = (work / (std::string(name) + ".f32")).string();
      ASSERT_TRUE(WriteFloats(in, InputTensor(image)));
      command += " '" + in + "' '" + (work / (std::string(name) + ".out.f32")).string() + "'";
      images.push_back(std::move(image));
    }
    const int status = std::system((command + " 2> '" + (work / "runner.log").string() + "'").c_str());
    const std::vector<unsigned char> log = ReadBytes((work / "runner.log").string());
    ASSERT_EQ(status, 0) << command << "\n" << std::string(log.begin(), log.end());

    for (size_t p = 0; p < images.size(); ++p) {
      SCOPED_TRACE(pictures[p]);
      const std::vector<float> reference = ReadFloats((work / (std::string(pictures[p]) + ".out.f32")).string());
      const std::vector<float> ours = PluginProbability(images[p]);
      ASSERT_EQ(ours.size(), reference.size());
      double difference = 0;
      size_t agree = 0, person = 0;
      for (size_t i = 0; i < ours.size(); ++i) {
        difference += std::fabs(ours[i] - reference[i]);
        agree += (ours[i] > 0.5f) == (reference[i] > 0.5f);
        person += reference[i] > 0.5f;
      }
      difference /= static_cast<double>(ours.size());
      const double agreement = static_cast<double>(agree) / static_cast<double>(ours.size());
      std::printf("%-38s %-14s mean |ours - LiteRT| %.5f (%.2f/255), same side of 0.5 %.3f %%, person %.1f %%\n",
                  model.model, pictures[p], difference, 255.0 * difference, 100.0 * agreement,
                  100.0 * static_cast<double>(person) / static_cast<double>(ours.size()));
      EXPECT_LE(difference, 2.0 / 255.0);
      EXPECT_GE(agreement, 0.99);
    }
  }
  fs::remove_all(work);
}

}  // namespace
