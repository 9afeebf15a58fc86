// Pass timing (FX_PASS_TIMES) with several GL contexts: each context gets one
// set of query objects, made once, however often the contexts take turns.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GLAllocationCounter.h"
#include "GLTestSupport.h"
#include "diagnostics/PassTiming.h"
#include "host/GLContext.h"

namespace {

class PassTimingTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    pass_timing::EnableForTesting(true);
  }
  void TearDown() override {
    pass_timing::EnableForTesting(false);
    ASSERT_TRUE(MakeSuiteContextCurrent());
    GLTest::TearDown();
  }
  // One frame's timing in the current context.
  static void TimeAFrame() {
    pass_timing::BeginPassTimer(pass_timing::kStab);
    pass_timing::BeginPassTimer(pass_timing::kMain);
    pass_timing::EndPassTimers();
  }
};

TEST_F(PassTimingTest, ContextsTakingTurnsKeepOneSetOfQueriesEach) {
  std::string error;
  auto second = fxhost::GLContext::Create(&error);
  ASSERT_TRUE(second) << error;
  ASSERT_TRUE(MakeSuiteContextCurrent());
  const size_t setsBefore = pass_timing::ContextSetsForTesting();

  gl_allocations::Start();
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(MakeSuiteContextCurrent());
    TimeAFrame();
    ASSERT_TRUE(second->MakeCurrent());
    TimeAFrame();
  }
  const int made = gl_allocations::Stop();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // At most one glGenQueries per context (the suite's may have had its set already).
  EXPECT_LE(made, 2);
  EXPECT_GE(made, 1);
  EXPECT_EQ(pass_timing::ContextSetsForTesting() - setsBefore, static_cast<size_t>(made));
}

TEST_F(PassTimingTest, AContextMadeAfterAnotherWasReleasedTimesWithoutErrors) {
  // A new context may get a released one's address; the set remembered for
  // that address names no queries there and is made anew.
  for (int i = 0; i < 3; ++i) {
    std::string error;
    auto fresh = fxhost::GLContext::Create(&error);
    ASSERT_TRUE(fresh) << error;
    TimeAFrame();
    TimeAFrame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "context " << i;
    fresh.reset();
  }
}

}  // namespace
