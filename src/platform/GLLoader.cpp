#include "platform/GLLoader.h"

#include <GL/glew.h>

namespace platform {

bool StartGLLoader() {
  glewExperimental = GL_TRUE;
  const GLenum status = glewInit();
#ifdef _WIN32
  if (status != GLEW_OK) return false;
#else
  // Debian's GLEW is built for GLX. Under an EGL context glewInit loads every
  // GL entry point and then fails to find a GLX display; that failure concerns
  // only the GLX extension strings, so it is accepted here.
  if (status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY) return false;
#endif
  // Check the entry points we depend on instead of trusting the status alone.
  return glCreateProgram && glGenFramebuffers && glGenVertexArrays && glUniform1f &&
         glCheckFramebufferStatus && glBlitFramebuffer && glGenQueries;
}

}  // namespace platform
