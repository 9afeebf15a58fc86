/*
 * Returns the current GL context's handle as an opaque pointer, asking WGL on Windows, otherwise
 * EGL before GLX.
 */
#include "platform/CurrentContext.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <EGL/egl.h>
#include <GL/glx.h>
#endif

namespace platform {

const void* CurrentGLContext() {
#ifdef _WIN32
  return wglGetCurrentContext();
#else
  if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT) return egl;
  return glXGetCurrentContext();
#endif
}

}  // namespace platform
