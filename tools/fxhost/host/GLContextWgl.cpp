// GLContext on Windows: a WGL 4.1 core context on a hidden window of its own
// (wglCreateContextAttribsARB, found through a legacy context made first).
#include "host/GLContext.h"

#include <GL/glew.h>
#include <GL/wglew.h>
#include <windows.h>

#include <cstring>
#include <mutex>

#include "host/GLDebugOutput.h"

namespace fxhost {

namespace {

constexpr const char* kWindowClass = "fxhostGLWindow";

bool RegisterWindowClass() {
  // The static's initialiser runs once, even with several threads, and its result is kept, a
  // failure included. A class that already exists counts as registered.
  static const bool registered = [] {
    WNDCLASSA windowClass{};
    // Gives each window a device context of its own, so the handle kept in device_ and its pixel
    // format last as long as the window.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

std::string GLString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Guards glewLoaded and the loading itself; GLEW's pointers are shared by the whole process.
std::mutex glewMutex;
bool glewLoaded = false;

}  // namespace

std::unique_ptr<GLContext> GLContext::Create(std::string* error, const GLContext* shareWith) {
  auto fail = [&](const std::string& reason) -> std::unique_ptr<GLContext> {
    if (error) *error = "cannot create a GL 4.1 core context: " + reason;
    return nullptr;
  };
  if (!RegisterWindowClass()) return fail("RegisterClass failed");
  // Each handle is stored here as soon as it exists, so every early return below frees what was
  // made so far through the destructor's Release.
  std::unique_ptr<GLContext> created(new GLContext());
  HWND window = CreateWindowA(kWindowClass, "fxhost", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  if (!window) return fail("CreateWindow failed");
  created->window_ = window;
  HDC device = GetDC(window);
  created->device_ = device;
  PIXELFORMATDESCRIPTOR format{};
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 32;
  // A null device context becomes format 0, so the test below covers both failures.
  const int chosen = device ? ChoosePixelFormat(device, &format) : 0;
  if (chosen == 0 || !SetPixelFormat(device, chosen, &format)) return fail("no pixel format for OpenGL");

  // A legacy context first: it is what makes wglCreateContextAttribsARB known.
  HGLRC legacy = wglCreateContext(device);
  if (!legacy || !wglMakeCurrent(device, legacy)) {
    if (legacy) wglDeleteContext(legacy);
    return fail("wglCreateContext failed");
  }
  PFNWGLCREATECONTEXTATTRIBSARBPROC createContext = nullptr;
  // wglGetProcAddress needs a current context, so the lookup comes before the legacy context is
  // unbound.
  const PROC found = wglGetProcAddress("wglCreateContextAttribsARB");
  static_assert(sizeof found == sizeof createContext, "function pointers differ in size");
  // PROC and the wanted type are unrelated function pointer types, so the bytes are copied; the
  // assertion above keeps the two sizes equal.
  std::memcpy(&createContext, &found, sizeof createContext);
  const bool debug = CurrentGLDebugHandler() != nullptr;
  const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 1,
                            WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                            WGL_CONTEXT_FLAGS_ARB, debug ? WGL_CONTEXT_DEBUG_BIT_ARB : 0, 0};
  HGLRC share = shareWith ? static_cast<HGLRC>(shareWith->Handle()) : nullptr;
  HGLRC context = createContext ? createContext(device, share, attributes) : nullptr;
  // The legacy context has served its purpose once the creation call has run; it goes whether or
  // not that call succeeded.
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  if (!context) return fail("wglCreateContextAttribsARB gave no 4.1 core context");
  created->context_ = context;
  if (!wglMakeCurrent(device, context)) return fail("wglMakeCurrent failed");

  {
    std::lock_guard<std::mutex> lock(glewMutex);
    if (!glewLoaded) {
      glewExperimental = GL_TRUE;
      const GLenum result = glewInit();
      // Returning with the lock held is fine here: the destructor's Release does not take
      // glewMutex.
      if (result != GLEW_OK)
        return fail(std::string("GLEW failed: ") + reinterpret_cast<const char*>(glewGetErrorString(result)));
      glewLoaded = true;
    }
  }
  std::string reason;
  if (debug && !StartGLDebugOutput(&reason)) return fail(reason);
  created->renderer_ = GLString(GL_RENDERER);
  created->version_ = GLString(GL_VERSION);
  return created;
}

GLContext::~GLContext() { Release(); }

bool GLContext::MakeCurrent() {
  return context_ && wglMakeCurrent(static_cast<HDC>(device_), static_cast<HGLRC>(context_)) == TRUE;
}

bool GLContext::IsCurrent() const { return context_ != nullptr && wglGetCurrentContext() == context_; }

void GLContext::ClearCurrent() { wglMakeCurrent(nullptr, nullptr); }

// Frees in reverse order of creation: the context uses the device context, which belongs to the
// window. Each handle is tested and then cleared, so the function works on a half-built object and
// does nothing when called again. Windows lets only the thread that created a window destroy it,
// so call this on the thread that called Create.
void GLContext::Release() {
  if (context_) {
    if (wglGetCurrentContext() == context_) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(static_cast<HGLRC>(context_));
    context_ = nullptr;
  }
  if (device_) ReleaseDC(static_cast<HWND>(window_), static_cast<HDC>(device_));
  device_ = nullptr;
  if (window_) DestroyWindow(static_cast<HWND>(window_));
  window_ = nullptr;
}

}  // namespace fxhost
