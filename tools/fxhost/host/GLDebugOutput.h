#pragma once
// GL debug output: while a handler is set, GLContext::Create makes debug
// contexts, and every GL error (GL_DEBUG_TYPE_ERROR) and every message of
// high severity on them goes to that handler. The output is synchronous, so
// the handler runs inside the GL call that caused the message (the host's
// or the plugin's), on that call's thread: a debugger or a backtrace shows
// the culprit. Messages of other kinds (notifications, debug groups,
// performance hints) are not asked for.
#include <string>

namespace fxhost {

struct GLDebugMessage {
  unsigned source = 0;    // GL_DEBUG_SOURCE_*
  unsigned type = 0;      // GL_DEBUG_TYPE_*
  unsigned id = 0;        // the driver's own number for the message
  unsigned severity = 0;  // GL_DEBUG_SEVERITY_*
  std::string text;
};

// The names of the enums in the words a log shows: "API", "shader compiler",
// ...; "error", "undefined behaviour", ...; "high", ... (the enum's value in
// hex for one unknown).
std::string GLDebugSourceName(unsigned source);
std::string GLDebugTypeName(unsigned type);
std::string GLDebugSeverityName(unsigned severity);
// One line: "source API, type error, id 1280, severity high: TEXT".
std::string DescribeGLDebugMessage(const GLDebugMessage& message);

using GLDebugHandler = void (*)(const GLDebugMessage& message);

// Null (the default) makes ordinary contexts. The handler may be called on
// any thread that uses a debug context; it is looked up at each message, so
// setting it to null silences the debug contexts made before.
void SetGLDebugHandler(GLDebugHandler handler);
GLDebugHandler CurrentGLDebugHandler();

// For GLContext::Create, on the context it has just made current as a debug
// context (after GLEW is loaded): checks that the driver made it one and
// turns the output on. False with the reason in *error when it cannot.
// Called again on a current debug context, it puts the output back as it
// was made (after someone else's callback or message choice).
bool StartGLDebugOutput(std::string* error);

}  // namespace fxhost
