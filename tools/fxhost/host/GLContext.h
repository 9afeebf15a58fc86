#pragma once
// GLContext: a headless OpenGL 4.1 core context, made current with no
// surface to draw on: the host renders into FBOs it owns. On Linux an EGL
// context on Mesa's surfaceless platform (several contexts share one EGL
// display, terminated when the last of them goes if this code initialised
// it); on Windows a WGL context on a hidden window of its own
// (GLContextWgl.cpp).
#include <memory>
#include <string>

namespace fxhost {

class GLContext {
 public:
  // Creates the context and makes it current. On failure returns null and the
  // reason in *error (when given). With `shareWith`, the new context shares
  // its objects (textures, buffers, programs) with that one, as hosts with
  // several outputs make them. While a GL debug handler is set
  // (host/GLDebugOutput.h), the context is a debug context whose errors and
  // high-severity messages go to that handler.
  static std::unique_ptr<GLContext> Create(std::string* error = nullptr, const GLContext* shareWith = nullptr);

  ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  bool MakeCurrent();
  bool IsCurrent() const;
  // Leaves no context current on this thread.
  static void ClearCurrent();
  // Destroys the context (done by the destructor too); idempotent.
  void Release();

  const std::string& Renderer() const { return renderer_; }
  const std::string& Version() const { return version_; }
  // The EGLContext or HGLRC, as an opaque handle.
  void* Handle() const { return context_; }

 private:
  GLContext() = default;
  void* context_ = nullptr;
  void* window_ = nullptr;  // Windows: the hidden window (HWND) whose device context it uses
  void* device_ = nullptr;  // Windows: that device context (HDC)
  std::string renderer_;
  std::string version_;
};

}  // namespace fxhost
