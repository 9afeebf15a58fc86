// The host-quirk matrix: calls that real hosts make out of order, with odd
// records or in an unclean state, each row saying what the plugin does and
// the test holding it to that. Every frame drawn is checked for valid
// premultiplied colour on a float host framebuffer (where nothing hides an
// invalid value), and every call for the GL state and errors it leaves.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "HostRawFrame.h"
#include "host/LogCollector.h"

namespace hosttest {
namespace {

class HostQuirks : public HostGLTest {
 public:
  // The rows below reach the fixture through a reference.
  using HostGLTest::Deinstantiate;
  using HostGLTest::Instantiate;
  using HostTest::plugin;

  // Frames are a function of host time (the demo clock), so two runs can be compared.
  void SetUp() override {
    setenv("FX_DEMO_CLOCK", "1", 1);
    HostGLTest::SetUp();
  }
  void TearDown() override {
    HostGLTest::TearDown();
    unsetenv("FX_DEMO_CLOCK");
  }

  // Index of the parameter called `name`.
  FFUInt32 Param(const std::string& name) {
    for (FFUInt32 i = 0; i < plugin.ParameterCount().value_or(0); ++i)
      if (plugin.ParameterName(i) == name) return i;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
  }
  // A frame into a fresh float target: drawn, valid everywhere, state and errors untouched.
  ::testing::AssertionResult GoodFrame(void* instance, int width, int height, int padWidth = 0, int padHeight = 0) {
    RawHostTarget target(width, height, HostFormat::Rgba32F);
    RawInput input(width, height, padWidth ? padWidth : width, padHeight ? padHeight : height);
    glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
    glViewport(0, 0, width, height);
    const fxhost::GLState before = fxhost::GLState::Capture();
    if (!ProcessInto(plugin, instance, target, input))
      return ::testing::AssertionFailure() << "the frame was refused";
    const fxhost::GLState after = fxhost::GLState::Capture();
    const std::vector<GLenum> errors = TakeGLErrors();
    if (!errors.empty()) return ::testing::AssertionFailure() << "GL error 0x" << std::hex << errors[0] << " left";
    if (!SameGLState(before, after)) return SameGLState(before, after);
    const size_t invalid = InvalidPixels(target.Read());
    if (invalid) return ::testing::AssertionFailure() << invalid << " of " << width * height << " pixels invalid";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ::testing::AssertionSuccess();
  }
  std::vector<RawPixel> Pixels(void* instance, int width, int height, double time, int padWidth, int padHeight) {
    RawHostTarget target(width, height, HostFormat::Rgba32F);
    RawInput input(width, height, padWidth, padHeight);
    plugin.SetTime(instance, time);
    EXPECT_TRUE(ProcessInto(plugin, instance, target, input));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return target.Read();
  }
  size_t LogLinesContaining(const std::string& text) {
    const std::vector<std::string> lines = fxhost::LogCollector::Messages();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
};

struct Quirk {
  const char* host;     // what the host does
  const char* plugin;   // what the plugin does about it
  std::function<void(HostQuirks&)> check;
};

TEST_F(HostQuirks, EachQuirkGetsTheBehaviourItsRowSays) {
  // (The rows run in this one test so they share the loaded plugin; each
  // makes and removes its own instances.)
  HostQuirks& t = *this;
  const Quirk rows[] = {
      {"asks for the parameter table before initialising", "answers from the same table as after",
       [](HostQuirks& q) {
         const auto count = q.plugin.ParameterCount();
         ASSERT_TRUE(count.has_value());
         EXPECT_GT(*count, 20u);
         EXPECT_EQ(q.plugin.ParameterName(0).value_or(""), "Palette");
         ASSERT_TRUE(q.plugin.Initialise());
         EXPECT_EQ(q.plugin.ParameterCount(), count);
       }},
      {"keeps the parameter and element name pointers past deinitialise", "the names stay as long as the library",
       [](HostQuirks& q) {
         ASSERT_TRUE(q.plugin.Initialise());
         const auto* name = static_cast<const char*>(q.plugin.CallUInt(FF_GET_PARAMETER_NAME, 0).PointerValue);
         GetParameterElementNameStruct request{0, 2};
         const auto* element =
             static_cast<const char*>(q.plugin.CallPointer(FF_GET_PARAMETER_ELEMENT_NAME, &request).PointerValue);
         ASSERT_NE(name, nullptr);
         ASSERT_NE(element, nullptr);
         EXPECT_TRUE(q.plugin.Deinitialise());
         EXPECT_STREQ(name, "Palette");
         EXPECT_STREQ(element, "Ice");
         EXPECT_TRUE(q.plugin.Initialise());
       }},
      {"processes before it ever sets the time", "draws a valid frame (the clocks start at 0)",
       [](HostQuirks& q) {
         void* instance = q.Instantiate(64, 36);
         EXPECT_TRUE(q.GoodFrame(instance, 64, 36));
         EXPECT_TRUE(q.GoodFrame(instance, 64, 36));
         q.Deinstantiate(instance);
       }},
      {"deinitialises while an instance lives, then goes on with it", "the instance keeps drawing; release works",
       [](HostQuirks& q) {
         void* instance = q.Instantiate(64, 36);
         EXPECT_TRUE(q.plugin.Deinitialise());
         EXPECT_TRUE(q.GoodFrame(instance, 64, 36));
         EXPECT_TRUE(q.Deinstantiate(instance));
         EXPECT_TRUE(q.plugin.Initialise());
       }},
      {"resizes before every frame, to other aspects too", "every frame valid at its size",
       [](HostQuirks& q) {
         void* instance = q.Instantiate(64, 36);
         const int sizes[][2] = {{64, 36}, {36, 64}, {1, 1}, {200, 20}, {64, 36}, {17, 31}};
         for (const auto& s : sizes) {
           EXPECT_TRUE(q.plugin.Resize(instance, FFGLViewportStruct{0, 0, FFUInt32(s[0]), FFUInt32(s[1])}));
           EXPECT_TRUE(q.GoodFrame(instance, s[0], s[1])) << s[0] << "x" << s[1];
         }
         q.Deinstantiate(instance);
       }},
      {"drives a strip (LED mapping): 16x800, 8x1024, 4x4096, 4096x4", "draws every frame (the fields are capped)",
       [](HostQuirks& q) {
         const int sizes[][2] = {{16, 800}, {8, 1024}, {4, 4096}, {4096, 4}};
         for (const auto& s : sizes) {
           void* instance = q.Instantiate(FFUInt32(s[0]), FFUInt32(s[1]));
           EXPECT_TRUE(q.GoodFrame(instance, s[0], s[1])) << s[0] << "x" << s[1];
           q.Deinstantiate(instance);
         }
       }},
      {"hands textures with padded hardware sizes", "draws what the unpadded texture gives",
       [](HostQuirks& q) {
         void* instance = q.Instantiate(60, 34);
         EXPECT_TRUE(q.GoodFrame(instance, 60, 34, 64, 64));
         const std::vector<RawPixel> padded = q.Pixels(instance, 60, 34, 1.0, 64, 64);
         q.Deinstantiate(instance);
         instance = q.Instantiate(60, 34);
         q.Pixels(instance, 60, 34, 0.0, 60, 34);
         const std::vector<RawPixel> plain = q.Pixels(instance, 60, 34, 1.0, 60, 34);
         q.Deinstantiate(instance);
         float largest = 0.0f;
         for (size_t i = 0; i < plain.size(); ++i)
           for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(plain[i][c] - padded[i][c]));
         EXPECT_LT(largest, 2.5f / 255.0f);
       }},
      {"enters with a GL error pending", "keeps it pending for the host and adds none",
       [](HostQuirks& q) {
         const auto provokePending = [] {
           const ExpectGLMessages pending(GL_DEBUG_TYPE_ERROR, "the host's glEnable(0x1234)", "glEnable");
           glEnable(0x1234);  // GL_INVALID_ENUM
         };
         provokePending();
         void* instance = q.Instantiate(64, 36);
         RawHostTarget target(64, 36, HostFormat::Rgba32F);
         RawInput input(64, 36, 64, 36);
         EXPECT_TRUE(ProcessInto(q.plugin, instance, target, input));  // creates its targets
         EXPECT_EQ(TakeGLErrors(), std::vector<GLenum>{GL_INVALID_ENUM});
         provokePending();
         EXPECT_TRUE(q.Deinstantiate(instance));
         EXPECT_EQ(TakeGLErrors(), std::vector<GLenum>{GL_INVALID_ENUM});
         glBindFramebuffer(GL_FRAMEBUFFER, 0);
       }},
      {"enters with a vertex array, textures on other units, another active unit, blending (also on draw "
       "buffer 1), a scissor, lines for polygons, a stencil write mask and a logic-op mode",
       "draws the whole frame filled and unblended and hands every binding and setting back as it found it",
       [](HostQuirks& q) {
         void* instance = q.Instantiate(64, 36);
         GLuint vao = 0, texture = 0;
         glGenVertexArrays(1, &vao);
         glGenTextures(1, &texture);
         glActiveTexture(GL_TEXTURE3);
         glBindTexture(GL_TEXTURE_2D, texture);
         glActiveTexture(GL_TEXTURE9);
         glBindTexture(GL_TEXTURE_2D, texture);
         glActiveTexture(GL_TEXTURE2);
         glBindVertexArray(vao);
         glEnable(GL_BLEND);
         glEnable(GL_SCISSOR_TEST);
         glScissor(0, 0, 4, 4);
         glEnablei(GL_BLEND, 1);
         glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         glStencilMask(0x0F);
         glLogicOp(GL_XOR);
         EXPECT_TRUE(q.GoodFrame(instance, 64, 36));  // the binding and switch checks are inside
         GLint polygonMode[2] = {}, stencilMask = 0, logicOp = 0;
         glGetIntegerv(GL_POLYGON_MODE, polygonMode);
         glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
         glGetIntegerv(GL_LOGIC_OP_MODE, &logicOp);
         EXPECT_EQ(polygonMode[0], GL_LINE);
         EXPECT_EQ(stencilMask, 0x0F);
         EXPECT_EQ(logicOp, GL_XOR);
         EXPECT_TRUE(glIsEnabledi(GL_BLEND, 1));
         glDisablei(GL_BLEND, 1);
         glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
         glStencilMask(~0u);
         glLogicOp(GL_COPY);
         glDisable(GL_BLEND);
         glDisable(GL_SCISSOR_TEST);
         glBindVertexArray(0);
         glActiveTexture(GL_TEXTURE9);
         glBindTexture(GL_TEXTURE_2D, 0);
         glActiveTexture(GL_TEXTURE3);
         glBindTexture(GL_TEXTURE_2D, 0);
         glActiveTexture(GL_TEXTURE0);
         glDeleteTextures(1, &texture);
         glDeleteVertexArrays(1, &vao);
         q.Deinstantiate(instance);
       }},
      {"enters with array textures, a uniform buffer range and copy buffers bound, on the units and binding "
       "points the person network uses, under Mask_Source Person",
       "the network runs and every binding is handed back as it was found",
       [](HostQuirks& q) {
         void* instance = q.Instantiate(64, 36);
         ASSERT_TRUE(q.plugin.SetParameter(instance, q.Param("Mask_Source"), 2.0f));  // Person
         GLuint arrays[5] = {}, buffers[3] = {};
         glGenTextures(5, arrays);
         glGenBuffers(3, buffers);
         for (GLuint unit = 0; unit < 5; ++unit) {
           glActiveTexture(GL_TEXTURE0 + unit);
           glBindTexture(GL_TEXTURE_2D_ARRAY, arrays[unit]);
           glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         }
         glActiveTexture(GL_TEXTURE1);
         glBindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
         glBufferData(GL_UNIFORM_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
         glBindBufferRange(GL_UNIFORM_BUFFER, 0, buffers[0], 256, 256);
         glBindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
         glBindBuffer(GL_COPY_READ_BUFFER, buffers[1]);
         glBindBuffer(GL_COPY_WRITE_BUFFER, buffers[2]);
         // Until the network is ready (its programs are built one a frame), then a frame of it.
         const size_t readyBefore = q.LogLinesContaining("network ready");
         for (int frame = 0; frame < 400 && q.LogLinesContaining("network ready") == readyBefore; ++frame)
           ASSERT_TRUE(q.GoodFrame(instance, 64, 36)) << "frame " << frame;
         EXPECT_GT(q.LogLinesContaining("network ready"), readyBefore);
         EXPECT_TRUE(q.GoodFrame(instance, 64, 36));
         glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
         glBindBuffer(GL_UNIFORM_BUFFER, 0);
         glBindBuffer(GL_COPY_READ_BUFFER, 0);
         glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
         for (GLuint unit = 0; unit < 5; ++unit) {
           glActiveTexture(GL_TEXTURE0 + unit);
           glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
         }
         glActiveTexture(GL_TEXTURE0);
         glDeleteTextures(5, arrays);
         glDeleteBuffers(3, buffers);
         q.Deinstantiate(instance);
       }},
      {"hands a record whose texture name is no texture", "refuses the frame, adds no GL error",
       [](HostQuirks& q) {
         void* instance = q.Instantiate(64, 36);
         RawHostTarget target(64, 36, HostFormat::Rgba32F);
         RawInput input(64, 36, 64, 36);
         const GLuint real = input.Record().Handle;
         input.Record().Handle = 987654;
         EXPECT_FALSE(ProcessInto(q.plugin, instance, target, input));
         EXPECT_TRUE(TakeGLErrors().empty());
         input.Record().Handle = real;
         glBindFramebuffer(GL_FRAMEBUFFER, 0);
         q.Deinstantiate(instance);
       }},
      {"draws into framebuffer 0 of a context without a surface", "refuses the frame, adds no GL error",
       [](HostQuirks& q) {
         void* instance = q.Instantiate(64, 36);
         RawInput input(64, 36, 64, 36);
         glBindFramebuffer(GL_FRAMEBUFFER, 0);
         glViewport(0, 0, 64, 36);
         FFGLTextureStruct* inputs[] = {&input.Record()};
         ProcessOpenGLStruct frame{1, inputs, 0};
         EXPECT_FALSE(q.plugin.ProcessOpenGL(instance, frame));
         EXPECT_TRUE(TakeGLErrors().empty());
         EXPECT_TRUE(q.GoodFrame(instance, 64, 36)) << "and draws again into a framebuffer that has colour";
         q.Deinstantiate(instance);
       }},
      {"sends parameter values far beyond their ranges", "every frame valid premultiplied colour",
       [](HostQuirks& q) {
         void* instance = q.Instantiate(96, 54);
         const std::pair<const char*, float> settings[] = {
             {"Motion_Mode", 1.0f}, {"Motion", 3.0f}, {"Grade", 2.3f}, {"Edge_Width", 1.99f},
             {"Petals", -1e6f},     {"Palette", 1e6f}, {"Volume_3D", 40.0f}};
         for (const auto& [name, value] : settings) EXPECT_TRUE(q.plugin.SetParameter(instance, q.Param(name), value));
         for (int i = 0; i < 6; ++i) {
           q.plugin.SetTime(instance, i / 30.0);
           EXPECT_TRUE(q.GoodFrame(instance, 96, 54)) << "frame " << i;
         }
         q.Deinstantiate(instance);
       }},
  };
  for (const Quirk& row : rows) {
    SCOPED_TRACE(std::string("host ") + row.host + ": plugin " + row.plugin);
    row.check(t);
    ASSERT_FALSE(HasFatalFailure());
  }
}

// Two contexts, as hosts with several outputs have them.
class HostQuirksTwoContexts : public HostQuirks {};

TEST_F(HostQuirksTwoContexts, ForeignContextsNeitherDrawWithNorDeleteAnInstancesNames) {
  // Rows: the host asks for a frame of an instance of context A while B is
  // current, and releases it there. The plugin refuses the frame (its
  // targets and vertex array live in A) and leaves the names on release (in
  // B they name other objects), adds no GL error and says each once in the
  // log; an instance living in B draws on unharmed: its frame after the
  // release equals the frame of a run without it.
  ASSERT_TRUE(plugin.Initialise());
  std::string error;
  std::unique_ptr<fxhost::GLContext> other = fxhost::GLContext::Create(&error);
  ASSERT_TRUE(other) << error;
  auto run = [&](bool foreignRelease) {
    context->MakeCurrent();
    void* inA = plugin.Instantiate(FFGLViewportStruct{0, 0, 64, 36});
    EXPECT_TRUE(GoodFrame(inA, 64, 36));
    other->MakeCurrent();
    void* inB = plugin.Instantiate(FFGLViewportStruct{0, 0, 64, 36});
    Pixels(inB, 64, 36, 0.0, 64, 36);
    Pixels(inB, 64, 36, 0.1, 64, 36);
    if (foreignRelease) {
      RawHostTarget target(64, 36, HostFormat::Rgba32F);
      RawInput input(64, 36, 64, 36);
      EXPECT_FALSE(ProcessInto(plugin, inA, target, input));
      EXPECT_FALSE(ProcessInto(plugin, inA, target, input));
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      EXPECT_TRUE(plugin.Deinstantiate(inA));  // B is current
      EXPECT_TRUE(TakeGLErrors().empty());
    }
    const std::vector<RawPixel> frame = Pixels(inB, 64, 36, 0.2, 64, 36);
    EXPECT_TRUE(plugin.Deinstantiate(inB));
    if (!foreignRelease) {
      context->MakeCurrent();
      EXPECT_TRUE(plugin.Deinstantiate(inA));
    }
    return frame;
  };
  const std::vector<RawPixel> control = run(false);
  const std::vector<RawPixel> afterForeignRelease = run(true);
  EXPECT_EQ(LogLinesContaining("draws nothing there"), 1u);
  EXPECT_EQ(LogLinesContaining("left to the context that made them"), 1u);
  size_t differing = 0;
  for (size_t i = 0; i < control.size(); ++i) differing += control[i] != afterForeignRelease[i];
  EXPECT_EQ(differing, 0u) << "B's instance drew another frame after A's instance was released in B";
  EXPECT_EQ(InvalidPixels(control), 0u);
  other.reset();
  context->MakeCurrent();
}

TEST_F(HostQuirksTwoContexts, AContextThatSharesObjectsDrawsTheSameFrames) {
  // Row: the host draws an instance in a second context that shares objects
  // with the first (outputs of one host, say). The plugin draws there (its
  // framebuffers and vertex array are made per context; textures, buffers
  // and programs are the shared ones), the frames are those one context
  // draws, and releasing it from the second context deletes what is shared.
  ASSERT_TRUE(plugin.Initialise());
  std::string error;
  std::unique_ptr<fxhost::GLContext> sharing = fxhost::GLContext::Create(&error, context.get());
  ASSERT_TRUE(sharing) << error;
  auto frames = [&](bool alternate) {
    context->MakeCurrent();
    void* instance = plugin.Instantiate(FFGLViewportStruct{0, 0, 64, 36});
    std::vector<std::vector<RawPixel>> drawn;
    for (int i = 0; i < 4; ++i) {
      (alternate && i % 2 ? sharing : context)->MakeCurrent();
      EXPECT_TRUE(GoodFrame(instance, 64, 36)) << "frame " << i;
      drawn.push_back(Pixels(instance, 64, 36, 0.1 * i, 64, 36));
    }
    // Released from the sharing context: nothing is left behind or refused.
    EXPECT_TRUE(plugin.Deinstantiate(instance));
    EXPECT_TRUE(TakeGLErrors().empty());
    return drawn;
  };
  const auto oneContext = frames(false);
  const auto alternating = frames(true);
  for (size_t i = 0; i < oneContext.size(); ++i) {
    size_t differing = 0;
    for (size_t p = 0; p < oneContext[i].size(); ++p) differing += oneContext[i][p] != alternating[i][p];
    EXPECT_EQ(differing, 0u) << "frame " << i;
  }
  EXPECT_EQ(LogLinesContaining("draws nothing there"), 0u);
  sharing.reset();
  context->MakeCurrent();
}

}  // namespace
}  // namespace hosttest
