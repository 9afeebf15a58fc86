/*
 * Gives GL tests one shared context per suite and a way to run a shader expression and read back
 * its pixels. SetUpTestSuite makes the context, starts the GL loader and directs the plugin log
 * into Log(); a test's SetUp clears that log, and its TearDown deletes the textures from
 * MakeTexture and checks for a GL error. RunExpressionProbe is a free function that needs a
 * current context and releases its own GL objects before it returns.
 */
#include "GLTestSupport.h"

#include "host/GLContext.h"
#include "TestEffects.h"
#include "framework/EffectClock.h"
#include "gpu/TextureUnits.h"
#include "kit/HostLog.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"
#include "kit/ffglex/ScopedBindings.h"
#include "platform/GLLoader.h"

std::unique_ptr<fxhost::GLContext> GLTest::context;

namespace {

// Every context of a GL test program is a debug context.
[[maybe_unused]] ::testing::Environment* const kGLDebugCheck = ::testing::AddGlobalTestEnvironment(new GLDebugCheck);

}  // namespace

std::vector<std::string>& GLTest::Log() {
  static std::vector<std::string> log;
  return log;
}

bool GLTest::MakeSuiteContextCurrent() { return context && context->MakeCurrent(); }

void GLTest::SetUpTestSuite() {
  std::string error;
  context = fxhost::GLContext::Create(&error);
  ASSERT_TRUE(context) << error;
  ASSERT_TRUE(platform::StartGLLoader());
  FFGLLog::SetLogCallback([](const char* line) { Log().push_back(line); });
}

void GLTest::TearDownTestSuite() {
  FFGLLog::SetLogCallback(nullptr);
  context.reset();
}

void GLTest::SetUp() {
  ASSERT_TRUE(context) << "no GL context";
  Log().clear();
  // The suite's context outlives each test: one that put its own debug
  // callback in (to watch debug groups) leaves the next one checked all the same.
  std::string error;
  if (ExpectGLMessages::Checking()) {
    ASSERT_TRUE(fxhost::StartGLDebugOutput(&error)) << error;
  }
}

void GLTest::TearDown() {
  // Deleting before the glGetError check lets that check cover the deletion as well.
  if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  textures.clear();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

GLuint GLTest::MakeTexture(int width, int height, const std::vector<RGBA>& texels, GLenum filter,
                           GLenum internalFormat) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA,
               GL_FLOAT, texels.data());
  // GL's default minifying filter wants mipmaps and none are uploaded, so without this the texture
  // would be incomplete. For the same reason the filter passed in must not be a mipmap one.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  textures.push_back(texture);
  return texture;
}

namespace {

void BindUnit(GLuint unit, GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace

std::vector<RGBA> RunExpressionProbe(const std::string& expression, int width, int height,
                                     const ProbeInputs& inputs) {
  TestEffectConfig config;
  // The expression is pasted in as it is, so it must give a value assignable to fragColor; one
  // that does not compile shows up as an empty result.
  config.source = "uniform float testZero;\nvoid main()\n{\n    vec2 pix = gl_FragCoord.xy;\n"
                  "    fragColor = " + expression + ";\n}\n";
  TestEffect effect(config);

  ffglex::FFGLShader program;
  if (!program.Compile(ffglqs::Plugin::VertexShader(),
                       effect.BuildFragmentProgram(effect.GetFragmentShader())))
    return {};
  ffglex::FFGLFBO target;
  ffglex::FFGLScreenQuad quad;
  std::vector<RGBA> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (target.Initialise(width, height, GL_RGBA32F) && quad.Initialise()) {
    // These bindings last to the end of the block, so glReadPixels still reads the float target,
    // and they end before the target and program are released.
    ffglex::ScopedFBOBinding bindTarget(target.GetFBOHandle(), ffglex::ScopedFBOBinding::RB_REVERT);
    ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
    glViewport(0, 0, width, height);
    // The effect's own parameter values go in first and inputs.uniforms last, so a value given
    // there wins over a default of the same name.
    for (unsigned i = 0; i < effect.GetNumParams(); ++i)
      program.Set(effect.GetParam(i)->GetName().c_str(), effect.GetParam(i)->GetValue());
    program.Set("testZero", 0.0f);
    program.Set("maxUV", inputs.maxUV[0], inputs.maxUV[1]);
    program.Set("fieldTexel", inputs.fieldTexel[0], inputs.fieldTexel[1]);
    program.Set("resolution", inputs.resolution[0], inputs.resolution[1]);
    for (const auto& [name, value] : inputs.uniforms) program.Set(name.c_str(), value);
    // A sampler uniform holds a unit number, so these must match the BindUnit calls below:
    // maskField is set to 1, and unit 1 gets inputs.maskField.
    program.SetInt("inputTexture", 0);
    program.SetInt("maskField", 1);
    program.SetInt("motionField", 3);
    program.SetInt("physField", 5);
    program.SetInt("personMask", static_cast<int>(texture_units::kPersonMask));
    BindUnit(texture_units::kPersonMask, inputs.personMask);
    BindUnit(0, inputs.inputTexture);
    BindUnit(1, inputs.maskField);
    BindUnit(3, inputs.motionField);
    BindUnit(5, inputs.physField);
    quad.Draw();
    // Unit 0 comes last because BindUnit leaves its unit active, and later code then starts from
    // unit 0.
    for (GLuint unit : {texture_units::kPersonMask, 5u, 3u, 1u, 0u}) BindUnit(unit, 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
  } else {
    pixels.clear();
  }
  quad.Release();
  target.Release();
  program.FreeGLResources();
  return pixels;
}

void HostClockGLTest::SetUp() {
  GLTest::SetUp();
  // Saved so that TearDown puts back the setting that was in force, not simply off.
  demoClockBefore = EffectClock::DemoClockEnabled();
  EffectClock::OverrideDemoClockForTesting(true);
}

void HostClockGLTest::TearDown() {
  EffectClock::OverrideDemoClockForTesting(demoClockBefore);
  GLTest::TearDown();
}
