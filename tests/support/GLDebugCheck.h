#pragma once
// The GL debug output in the GL, host and thread tests. Their programs
// register GLDebugCheck as a global test environment, so every context they make is a
// debug context (host/GLDebugOutput.h), and a GL error or a message of high
// severity fails the running test with its text, in the very GL call that
// caused it. A test that provokes messages on purpose declares them with an
// ExpectGLMessages in scope. BLOOMVALE_TEST_GL_DEBUG=0 in the environment
// makes ordinary contexts and checks nothing.
//
// Header-only: the GL tests' support library, the thread tests and both
// builds of the host tests (Linux and Windows) include it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/GLDebugOutput.h"

// Declares the GL debug messages a scope provokes on purpose: while it lives,
// messages of `type` (whose text contains `containing`, when that is given)
// pass; when it ends, the test fails if none came. `why` says what provokes
// them. Declarations nest, the innermost first; they hold for every thread.
class ExpectGLMessages {
 public:
  ExpectGLMessages(GLenum type, std::string why, std::string containing = {})
      : type_(type), why_(std::move(why)), containing_(std::move(containing)) {
    std::lock_guard<std::mutex> lock(Mutex());
    Declared().push_back(this);
  }
  ~ExpectGLMessages() {
    {
      std::lock_guard<std::mutex> lock(Mutex());
      std::vector<ExpectGLMessages*>& declared = Declared();
      for (auto it = declared.begin(); it != declared.end(); ++it)
        if (*it == this) {
          declared.erase(it);
          break;
        }
    }
    if (Checking() && count_ == 0)
      ADD_FAILURE() << "no GL debug message of type " << fxhost::GLDebugTypeName(type_)
                    << (containing_.empty() ? "" : " with '" + containing_ + "'") << " came, though " << why_
                    << " was declared to provoke one";
  }
  ExpectGLMessages(const ExpectGLMessages&) = delete;
  ExpectGLMessages& operator=(const ExpectGLMessages&) = delete;

  // The messages let through so far.
  int Count() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return count_;
  }

  // Whether the check is on: the handler below is the one contexts report to.
  static bool Checking() { return fxhost::CurrentGLDebugHandler() == &OnMessage; }

  // The handler: a declared message is counted, any other fails the test.
  static void OnMessage(const fxhost::GLDebugMessage& message) {
    {
      std::lock_guard<std::mutex> lock(Mutex());
      const std::vector<ExpectGLMessages*>& declared = Declared();
      for (auto it = declared.rbegin(); it != declared.rend(); ++it)
        if ((*it)->Matches(message)) {
          ++(*it)->count_;
          return;
        }
    }
    ADD_FAILURE() << "GL debug message (a test that provokes it on purpose declares it with ExpectGLMessages): "
                  << fxhost::DescribeGLDebugMessage(message);
  }

 private:
  bool Matches(const fxhost::GLDebugMessage& message) const {
    return message.type == type_ && (containing_.empty() || message.text.find(containing_) != std::string::npos);
  }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<ExpectGLMessages*>& Declared() {
    static std::vector<ExpectGLMessages*> declared;
    return declared;
  }

  GLenum type_;
  std::string why_;
  std::string containing_;
  int count_ = 0;
};

// The environment that turns the check on for the whole test program,
// before any fixture makes a context.
class GLDebugCheck : public ::testing::Environment {
 public:
  static bool Wanted() {
    const char* value = std::getenv("BLOOMVALE_TEST_GL_DEBUG");
    return !value || std::strcmp(value, "0") != 0;
  }
  void SetUp() override {
    if (Wanted()) fxhost::SetGLDebugHandler(&ExpectGLMessages::OnMessage);
  }
  void TearDown() override { fxhost::SetGLDebugHandler(nullptr); }
};
