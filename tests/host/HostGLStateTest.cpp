// The host's GL state around each call: the plugin leaves the host's
// framebuffer, viewport and every binding and switch as it found them, and
// leaves no GL error behind.
#include <GL/glew.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "HostFixture.h"

namespace hosttest {
namespace {

class HostGLState : public HostGLTest {
 protected:
  void SetUp() override {
    HostGLTest::SetUp();
    if (HasFatalFailure()) return;
    // The host's own framebuffer, bound with its viewport, as at a frame.
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 640, 360, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 640, 360);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void TearDown() override {
    if (context) context->MakeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &colour);
    HostGLTest::TearDown();
  }

  // Runs a call and checks the state and the error flag after it.
  template <typename Call>
  void ExpectUntouched(const char* what, Call&& call) {
    SCOPED_TRACE(what);
    const fxhost::GLState before = fxhost::GLState::Capture();
    call();
    EXPECT_TRUE(SameGLState(before, fxhost::GLState::Capture()));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL error left behind";
  }

  GLuint framebuffer = 0;
  GLuint colour = 0;
};

TEST_F(HostGLState, UntouchedByTheInstanceLifecycle) {
  ASSERT_TRUE(plugin.Initialise());
  void* instance = nullptr;
  ExpectUntouched("instantiate", [&] { instance = Instantiate(640, 360); });
  ASSERT_NE(instance, nullptr);
  ExpectUntouched("set parameter", [&] { EXPECT_TRUE(plugin.SetParameter(instance, 1, 0.1f)); });
  ExpectUntouched("set time", [&] { EXPECT_TRUE(plugin.SetTime(instance, 1.0)); });
  ExpectUntouched("set beat info", [&] { EXPECT_TRUE(plugin.SetBeatInfo(instance, 120.0f, 0.5f)); });
  ExpectUntouched("resize", [&] { EXPECT_TRUE(plugin.Resize(instance, FFGLViewportStruct{0, 0, 1280, 720})); });
  ExpectUntouched("display name", [&] { EXPECT_TRUE(plugin.DisplayName(instance, 0).has_value()); });
  ExpectUntouched("a second instance", [&] { EXPECT_NE(Instantiate(320, 240), nullptr); });
  ExpectUntouched("deinstantiate", [&] { EXPECT_TRUE(Deinstantiate(instance)); });
}

// A host may leave a GL error pending; instantiating must not mistake it for its own.
TEST_F(HostGLState, InstantiateWithAPendingHostError) {
  ASSERT_TRUE(plugin.Initialise());
  {
    const ExpectGLMessages pending(GL_DEBUG_TYPE_ERROR, "the host's glEnable(0x1234)", "glEnable");
    glEnable(0x1234);  // GL_INVALID_ENUM, left for the plugin to find
  }
  void* instance = Instantiate(640, 360);
  EXPECT_NE(instance, nullptr);
}

// The debug output's check itself: the context is a debug context, an error
// nobody declared fails the test with the driver's text, an error declared
// passes, and a declaration that no error answers fails.
TEST_F(HostGLState, DebugOutputFailsWhatNobodyDeclared) {
  if (!ExpectGLMessages::Checking()) GTEST_SKIP() << "BLOOMVALE_TEST_GL_DEBUG=0: no debug context";
  GLint flags = 0;
  glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
  EXPECT_NE(flags & GL_CONTEXT_FLAG_DEBUG_BIT, 0);
  EXPECT_NONFATAL_FAILURE(glEnable(0x1234), "glEnable");
  {
    const ExpectGLMessages declared(GL_DEBUG_TYPE_ERROR, "the test's glEnable(0x1234)", "glEnable");
    glEnable(0x1234);
    EXPECT_EQ(declared.Count(), 1);
  }
  EXPECT_NONFATAL_FAILURE({ const ExpectGLMessages never(GL_DEBUG_TYPE_ERROR, "a call that is never made"); },
                          "a call that is never made");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The checker itself notices a change of each kind, so the checks above can fail.
TEST_F(HostGLState, SnapshotSeesEveryKindOfChange) {
  struct Change {
    const char* what;
    void (*apply)(GLuint texture);
    void (*undo)();
  };
  const Change changes[] = {
      {"texture on unit 5",
       [](GLuint t) { glActiveTexture(GL_TEXTURE5); glBindTexture(GL_TEXTURE_2D, t); glActiveTexture(GL_TEXTURE0); },
       [] { glActiveTexture(GL_TEXTURE5); glBindTexture(GL_TEXTURE_2D, 0); glActiveTexture(GL_TEXTURE0); }},
      {"active unit", [](GLuint) { glActiveTexture(GL_TEXTURE2); }, [] { glActiveTexture(GL_TEXTURE0); }},
      {"blend", [](GLuint) { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }},
      {"colour mask", [](GLuint) { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); },
       [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
      {"framebuffer", [](GLuint) { glBindFramebuffer(GL_FRAMEBUFFER, 0); }, nullptr},
      {"viewport", [](GLuint) { glViewport(0, 0, 10, 10); }, [] { glViewport(0, 0, 640, 360); }},
      {"array texture on unit 2",
       [](GLuint) {
         static GLuint array = 0;
         if (!array) glGenTextures(1, &array);
         glActiveTexture(GL_TEXTURE2);
         glBindTexture(GL_TEXTURE_2D_ARRAY, array);
         glActiveTexture(GL_TEXTURE0);
       },
       [] { glActiveTexture(GL_TEXTURE2); glBindTexture(GL_TEXTURE_2D_ARRAY, 0); glActiveTexture(GL_TEXTURE0); }},
      {"uniform buffer range on binding point 0",
       [](GLuint) {
         static GLuint buffer = 0;
         if (!buffer) {
           glGenBuffers(1, &buffer);
           glBindBuffer(GL_UNIFORM_BUFFER, buffer);
           glBufferData(GL_UNIFORM_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
           glBindBuffer(GL_UNIFORM_BUFFER, 0);
         }
         glBindBufferRange(GL_UNIFORM_BUFFER, 0, buffer, 256, 512);
         glBindBuffer(GL_UNIFORM_BUFFER, 0);
       },
       [] { glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0); }},
      {"copy read buffer",
       [](GLuint) {
         static GLuint buffer = 0;
         if (!buffer) glGenBuffers(1, &buffer);
         glBindBuffer(GL_COPY_READ_BUFFER, buffer);
       },
       [] { glBindBuffer(GL_COPY_READ_BUFFER, 0); }},
  };
  for (const Change& change : changes) {
    const fxhost::GLState before = fxhost::GLState::Capture();
    change.apply(colour);
    EXPECT_FALSE(SameGLState(before, fxhost::GLState::Capture())) << change.what << " went unnoticed";
    if (change.undo) change.undo();
    else glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    EXPECT_TRUE(SameGLState(before, fxhost::GLState::Capture())) << change.what << " not undone";
  }
}

}  // namespace
}  // namespace hosttest
