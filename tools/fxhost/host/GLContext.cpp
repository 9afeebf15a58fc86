/*
 * Creates, switches and destroys surfaceless EGL contexts that share one counted display per
 * process. Create opens the display when none is open, makes the context and makes it current,
 * loads GLEW once and starts debug output if a handler is set; a failure on the way undoes the
 * steps already taken. Release is the counterpart: it destroys the context, lowers the count and
 * lets the display close at zero. One mutex guards the display state, and Create holds it from
 * opening the display until it returns.
 */
#include "host/GLContext.h"

#include <GL/glew.h>

#include "host/GLDebugOutput.h"

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <mutex>

namespace fxhost {

namespace {

// The one EGL display all contexts of this process share.
struct DisplayState {
  std::mutex mutex;
  EGLDisplay display = EGL_NO_DISPLAY;
  bool ownsDisplay = false;  // we initialised it, so we terminate it
  // Counts contexts that Create has made current and that are not released yet. A context that
  // fails before that point is not counted, so its clean-up closes the display without lowering
  // the count.
  int liveContexts = 0;
  // Stays true when the display closes: GLEW keeps its entry points in process-wide pointers, so
  // they are loaded once.
  bool glewLoaded = false;
};

DisplayState& State() {
  static DisplayState state;
  return state;
}

std::string EglErrorText(const char* what) {
  char text[96];
  // eglGetError returns the error of the latest EGL call on this thread and resets it, so this
  // must run before any other EGL call.
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what, eglGetError());
  return text;
}

// Called with the state locked and no display open yet.
bool OpenDisplay(DisplayState& state, std::string& error) {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    error = "EGL has no eglGetPlatformDisplayEXT (EGL_EXT_platform_base missing)";
    return false;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    error = EglErrorText("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)");
    return false;
  }
  // A display someone else already initialised is theirs to terminate.
  const bool alreadyInitialised = eglQueryString(display, EGL_VERSION) != nullptr;
  // On a display not yet initialised the query above raises an EGL error; reading it here keeps it
  // out of later messages.
  eglGetError();
  if (!alreadyInitialised) {
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
      error = EglErrorText("eglInitialize");
      return false;
    }
  }
  // Written only on success: after a failed open the display stays EGL_NO_DISPLAY and the next
  // Create tries again.
  state.display = display;
  state.ownsDisplay = !alreadyInitialised;
  return true;
}

// Called with the state locked, after the last context is gone.
void CloseDisplayIfUnused(DisplayState& state) {
  if (state.liveContexts > 0 || state.display == EGL_NO_DISPLAY) return;
  if (state.ownsDisplay) {
    eglTerminate(state.display);
    eglReleaseThread();
  }
  state.display = EGL_NO_DISPLAY;
  state.ownsDisplay = false;
}

const char* GLString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

std::unique_ptr<GLContext> GLContext::Create(std::string* error, const GLContext* shareWith) {
  std::string reason;
  auto fail = [&](const std::string& why) -> std::unique_ptr<GLContext> {
    if (error) *error = "cannot create the OpenGL 4.1 core context: " + why;
    return nullptr;
  };

  // Read once, so the context flag and the later call to StartGLDebugOutput agree even if the
  // handler changes in between.
  const bool debug = CurrentGLDebugHandler() != nullptr;
  DisplayState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.display == EGL_NO_DISPLAY && !OpenDisplay(state, reason)) return fail(reason);

  EGLContext context = EGL_NO_CONTEXT;
  // The bound API is a per-thread setting that starts as OpenGL ES, so it is set on every Create,
  // whichever thread calls.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    reason = EglErrorText("eglBindAPI(EGL_OPENGL_API)");
  } else {
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4,
                                 EGL_CONTEXT_MINOR_VERSION, 1,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_FLAGS_KHR, debug ? EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR : 0,
                                 EGL_NONE};
    context = eglCreateContext(state.display, EGL_NO_CONFIG_KHR,
                               shareWith ? static_cast<EGLContext>(shareWith->Handle()) : EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) reason = EglErrorText("eglCreateContext");
  }
  if (context == EGL_NO_CONTEXT) {
    CloseDisplayIfUnused(state);
    return fail(reason);
  }
  if (!eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    reason = EglErrorText("eglMakeCurrent");
    eglDestroyContext(state.display, context);
    CloseDisplayIfUnused(state);
    return fail(reason);
  }
  ++state.liveContexts;
  std::unique_ptr<GLContext> created(new GLContext());
  created->context_ = context;

  auto discard = [&]() {
    --state.liveContexts;
    // EGL puts off destroying a context while it is current, so it is unbound first.
    eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(state.display, context);
    // With the handle cleared, the destructor's Release returns at once. Otherwise it would
    // destroy the context a second time and wait for the mutex this function still holds.
    created->context_ = nullptr;
    CloseDisplayIfUnused(state);
    return fail(reason);
  };

  // The host's own GL entry points. Debian's GLEW is built for GLX: under EGL
  // glewInit reports "no GLX display" after loading every GL entry point.
  if (!state.glewLoaded) {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) {
      reason = std::string("GLEW failed: ") + reinterpret_cast<const char*>(glewGetErrorString(result));
      return discard();
    }
    state.glewLoaded = true;
  }
  // Must follow the GLEW step, since it calls GL through the pointers loaded there.
  if (debug && !StartGLDebugOutput(&reason)) return discard();
  created->renderer_ = GLString(GL_RENDERER);
  created->version_ = GLString(GL_VERSION);
  return created;
}

GLContext::~GLContext() { Release(); }

bool GLContext::MakeCurrent() {
  if (!context_) return false;
  DisplayState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

bool GLContext::IsCurrent() const {
  return context_ != nullptr && eglGetCurrentContext() == context_;
}

// Asks EGL which display is current on this thread instead of reading the shared state, so it
// needs no lock and does nothing when no context is current.
void GLContext::ClearCurrent() {
  EGLDisplay display = eglGetCurrentDisplay();
  if (display != EGL_NO_DISPLAY)
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GLContext::Release() {
  if (!context_) return;
  DisplayState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (eglGetCurrentContext() == context_)
    eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(state.display, context_);
  context_ = nullptr;
  // Lowered before the call below, which keeps the display open while the count is above zero.
  --state.liveContexts;
  CloseDisplayIfUnused(state);
}

}  // namespace fxhost
