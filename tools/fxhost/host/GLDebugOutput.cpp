/*
 * Passes the driver's debug messages to one process-wide handler and puts them into words.
 * StartGLDebugOutput installs OnDebugMessage on the current context and narrows what the driver
 * sends; OnDebugMessage filters once more, fills a GLDebugMessage and calls the handler. The
 * handler is atomic because it can be changed on one thread while messages arrive on another.
 */
#include "host/GLDebugOutput.h"

#include <GL/glew.h>

#include <atomic>
#include <cstdio>

namespace fxhost {

namespace {

std::atomic<GLDebugHandler> gHandler{nullptr};

// At least four digits: 1280 gives 0x0500. The longest result for a 32-bit value, 0x and eight
// digits, fits the buffer.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

void GLAPIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                               const GLchar* text, const void*) {
  // Loaded once, so the pointer tested for null is the one called, even if the handler is replaced
  // meanwhile.
  const GLDebugHandler handler = gHandler.load();
  // What the context was asked for; a plugin may have asked for more.
  if (!handler || (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH)) return;
  GLDebugMessage message;
  message.source = source;
  message.type = type;
  message.id = id;
  message.severity = severity;
  // A negative length marks text that ends at its null character; otherwise exactly length
  // characters are taken. Null text leaves the message's text empty.
  if (text) message.text = length >= 0 ? std::string(text, static_cast<size_t>(length)) : std::string(text);
  handler(message);
}

}  // namespace

std::string GLDebugSourceName(unsigned source) {
  switch (source) {
    case GL_DEBUG_SOURCE_API: return "API";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "window system";
    case GL_DEBUG_SOURCE_SHADER_COMPILER: return "shader compiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY: return "third party";
    case GL_DEBUG_SOURCE_APPLICATION: return "application";
    case GL_DEBUG_SOURCE_OTHER: return "other";
    default: return Hex(source);
  }
}

std::string GLDebugTypeName(unsigned type) {
  switch (type) {
    case GL_DEBUG_TYPE_ERROR: return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behaviour";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behaviour";
    case GL_DEBUG_TYPE_PORTABILITY: return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
    case GL_DEBUG_TYPE_MARKER: return "marker";
    case GL_DEBUG_TYPE_PUSH_GROUP: return "push group";
    case GL_DEBUG_TYPE_POP_GROUP: return "pop group";
    case GL_DEBUG_TYPE_OTHER: return "other";
    default: return Hex(type);
  }
}

std::string GLDebugSeverityName(unsigned severity) {
  switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH: return "high";
    case GL_DEBUG_SEVERITY_MEDIUM: return "medium";
    case GL_DEBUG_SEVERITY_LOW: return "low";
    case GL_DEBUG_SEVERITY_NOTIFICATION: return "notification";
    default: return Hex(severity);
  }
}

std::string DescribeGLDebugMessage(const GLDebugMessage& message) {
  return "source " + GLDebugSourceName(message.source) + ", type " + GLDebugTypeName(message.type) + ", id " +
         std::to_string(message.id) + ", severity " + GLDebugSeverityName(message.severity) + ": " + message.text;
}

// Takes effect at the next message on contexts that already have the callback. A context that
// Create made while this was null has no callback, so a handler set later does not hear from it.
void SetGLDebugHandler(GLDebugHandler handler) { gHandler.store(handler); }

GLDebugHandler CurrentGLDebugHandler() { return gHandler.load(); }

bool StartGLDebugOutput(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Starts at zero, so a query that fails reads as no debug context.
  GLint flags = 0;
  glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
  if ((flags & GL_CONTEXT_FLAG_DEBUG_BIT) == 0) return fail("the driver made no debug context");
  if (!glDebugMessageCallback || !glDebugMessageControl)
    return fail("the driver has no glDebugMessageCallback (GL_KHR_debug)");
  // The callback first: a fault of the calls after it is reported like any
  // other (and no error the context already has is taken from it).
  glDebugMessageCallback(OnDebugMessage, nullptr);
  // This and the next switch are context state, so they are set for each debug context.
  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  // Errors of every severity and everything of high severity, nothing else.
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
  // The three calls build on each other, and for a given message the last one that matches
  // decides. The first silences everything; this one lets errors back in at any severity, and the
  // next lets in high severity of any type. A low-severity error therefore passes, while a medium
  // performance hint stays off. With the silencing call last, nothing would arrive.
  glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_HIGH, 0, nullptr, GL_TRUE);
  return true;
}

}  // namespace fxhost
