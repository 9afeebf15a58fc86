#pragma once
// GLContext: a headless OpenGL 4.1 core context (EGL, Mesa surfaceless
// platform), made current with no surface. The host renders into FBOs it
// owns. Several contexts may live at once; they share one EGL display, which
// is terminated when the last of them goes if this code initialised it.
#include <memory>
#include <string>

namespace fxhost {

class GLContext {
 public:
  // Creates the context and makes it current. On failure returns null and the
  // reason in *error (when given).
  static std::unique_ptr<GLContext> Create(std::string* error = nullptr);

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
  // The EGLContext, as an opaque handle.
  void* Handle() const { return context_; }

 private:
  GLContext() = default;
  void* context_ = nullptr;
  std::string renderer_;
  std::string version_;
};

}  // namespace fxhost
