#pragma once
// Shared pieces of the llvmpipe tests: one headless context per test suite,
// float textures from data, and a probe that runs an effect expression
// through the real assembled program into a float target.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GLDebugCheck.h"

namespace fxhost {
class GLContext;
}

using RGBA = std::array<float, 4>;

// Base fixture: a current GL 4.1 core context for the whole suite, a debug
// context whose errors fail the test (GLDebugCheck.h); the host log of the
// plugin code is collected into Log().
class GLTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  void SetUp() override;
  void TearDown() override;
  static std::vector<std::string>& Log();
  // Makes the suite's context current again (after a test used another one).
  static bool MakeSuiteContextCurrent();
  // Names made with the helpers below are deleted after each test.
  GLuint MakeTexture(int width, int height, const std::vector<RGBA>& texels,
                     GLenum filter = GL_LINEAR, GLenum internalFormat = GL_RGBA32F);

 private:
  static std::unique_ptr<fxhost::GLContext> context;
  std::vector<GLuint> textures;
};

// A GL test in which effect time follows the host's (the demo clock), so
// equal host times draw equal frames.
class HostClockGLTest : public GLTest {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  bool demoClockBefore = false;
};

struct ProbeInputs {
  std::vector<std::pair<std::string, float>> uniforms;  // parameter or library float uniforms
  GLuint inputTexture = 0;
  RGBA maxUV = {1.0f, 1.0f, 0.0f, 0.0f};  // x, y used
  GLuint maskField = 0;
  GLuint personMask = 0;  // bound on the main program's person-mask unit
  GLuint physField = 0;
  GLuint motionField = 0;
  std::array<float, 2> fieldTexel = {1.0f / 480.0f, 1.0f / 270.0f};
  std::array<float, 2> resolution = {480.0f, 270.0f};
};

// Compiles an effect whose main writes `fragColor = <expression>;` (with
// `vec2 pix = gl_FragCoord.xy;` and `uniform float testZero;` (= 0) in scope)
// and renders it into a width x height RGBA32F target. Returns the pixels
// bottom row first, or an empty vector when the program fails to compile.
std::vector<RGBA> RunExpressionProbe(const std::string& expression, int width, int height,
                                     const ProbeInputs& inputs);
