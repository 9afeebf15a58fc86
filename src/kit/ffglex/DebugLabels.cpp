/*
 * Attaches readable names to GL objects and groups to GL commands, and does nothing unless
 * BLOOMVALE_GL_LABELS is defined and the current context offers the debug functions. Labels and
 * groups first ask Available, which keeps its last answer per thread. A group is popped only if
 * its own push took place, which keeps the GL group stack balanced.
 */
#include "kit/ffglex/DebugLabels.h"

#include <cstring>

#include "platform/CurrentContext.h"

namespace ffglex::debug_labels {

namespace {

#ifdef BLOOMVALE_GL_LABELS
constexpr bool kBuiltIn = true;
#else
constexpr bool kBuiltIn = false;
#endif

bool ContextHasDebug() {
  if (!glObjectLabel || !glGetObjectLabel || !glPushDebugGroup || !glPopDebugGroup) return false;
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // The debug functions are core from 4.3 on; a 4.1 context, for example, must list the extension.
  if (major > 4 || (major == 4 && minor >= 3)) return true;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (name && std::strcmp(name, "GL_KHR_debug") == 0) return true;
  }
  return false;
}

// The render thread's answer for the context it last asked about.
thread_local const void* askedContext = nullptr;
thread_local bool askedAnswer = false;

}  // namespace

bool Available() {
  if (!kBuiltIn) return false;
  const void* context = platform::CurrentGLContext();
  if (context == nullptr) return false;
  // Only a change of context repeats the query, so the extension list is not walked for each
  // label.
  if (context != askedContext) {
    askedAnswer = ContextHasDebug();
    askedContext = context;
  }
  return askedAnswer;
}

void Label(GLenum identifier, GLuint name, const std::string& label) {
  if (name == 0 || !Available()) return;
  glObjectLabel(identifier, name, static_cast<GLsizei>(label.size()), label.c_str());
}

std::string LabelOf(GLenum identifier, GLuint name) {
  if (name == 0 || !Available()) return {};
  char text[256] = {};
  GLsizei length = 0;
  glGetObjectLabel(identifier, name, sizeof text, &length, text);
  return std::string(text, static_cast<size_t>(length));
}

ScopedGroup::ScopedGroup(const char* name) {
  if (!Available()) return;
  // A length of -1 tells GL that the name is null-terminated.
  glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name);
  pushed = true;
}

ScopedGroup::~ScopedGroup() {
  if (pushed) glPopDebugGroup();
}

void GroupSequence::Begin(const char* name) {
  // Closes the previous group first, so successive groups stand side by side instead of nesting.
  End();
  if (!Available()) return;
  glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name);
  open = true;
}

void GroupSequence::End() {
  if (open) glPopDebugGroup();
  open = false;
}

}  // namespace ffglex::debug_labels
