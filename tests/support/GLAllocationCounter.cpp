#include "GLAllocationCounter.h"

extern "C" void __real_glGenTextures(GLsizei n, GLuint* textures);
extern "C" void __real_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels);

namespace {

bool counting = false;
int count = 0;
// Texture allocations to let through, then to refuse (as a driver out of memory).
int allocationsToPass = -1;
int allocationsToRefuse = 0;

void Count() {
  if (counting) ++count;
}

// GLEW's pointers, kept while the counting ones stand in.
PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
PFNGLGENBUFFERSPROC genBuffers;
PFNGLGENVERTEXARRAYSPROC genVertexArrays;
PFNGLGENQUERIESPROC genQueries;
PFNGLCREATEPROGRAMPROC createProgram;
PFNGLCREATESHADERPROC createShader;
PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
PFNGLBUFFERDATAPROC bufferData;

void GLAPIENTRY CountGenFramebuffers(GLsizei n, GLuint* names) { Count(); genFramebuffers(n, names); }
void GLAPIENTRY CountGenRenderbuffers(GLsizei n, GLuint* names) { Count(); genRenderbuffers(n, names); }
void GLAPIENTRY CountGenBuffers(GLsizei n, GLuint* names) { Count(); genBuffers(n, names); }
void GLAPIENTRY CountGenVertexArrays(GLsizei n, GLuint* names) { Count(); genVertexArrays(n, names); }
void GLAPIENTRY CountGenQueries(GLsizei n, GLuint* names) { Count(); genQueries(n, names); }
GLuint GLAPIENTRY CountCreateProgram() { Count(); return createProgram(); }
GLuint GLAPIENTRY CountCreateShader(GLenum type) { Count(); return createShader(type); }
void GLAPIENTRY CountRenderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height) {
  Count();
  renderbufferStorage(target, format, width, height);
}
void GLAPIENTRY CountBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  Count();
  bufferData(target, size, data, usage);
}

}  // namespace

extern "C" void __wrap_glGenTextures(GLsizei n, GLuint* textures) {
  Count();
  __real_glGenTextures(n, textures);
}

extern "C" void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
  Count();
  if (allocationsToPass == 0 && allocationsToRefuse > 0) {
    --allocationsToRefuse;  // the level stays empty
    return;
  }
  if (allocationsToPass > 0) --allocationsToPass;
  __real_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

namespace gl_allocations {

void RefuseTextureAllocations(int pass, int refuse) {
  allocationsToPass = pass;
  allocationsToRefuse = refuse;
}

void Start() {
  if (counting) return;
  genFramebuffers = __glewGenFramebuffers;
  genRenderbuffers = __glewGenRenderbuffers;
  genBuffers = __glewGenBuffers;
  genVertexArrays = __glewGenVertexArrays;
  genQueries = __glewGenQueries;
  createProgram = __glewCreateProgram;
  createShader = __glewCreateShader;
  renderbufferStorage = __glewRenderbufferStorage;
  bufferData = __glewBufferData;
  __glewGenFramebuffers = CountGenFramebuffers;
  __glewGenRenderbuffers = CountGenRenderbuffers;
  __glewGenBuffers = CountGenBuffers;
  __glewGenVertexArrays = CountGenVertexArrays;
  __glewGenQueries = CountGenQueries;
  __glewCreateProgram = CountCreateProgram;
  __glewCreateShader = CountCreateShader;
  __glewRenderbufferStorage = CountRenderbufferStorage;
  __glewBufferData = CountBufferData;
  count = 0;
  counting = true;
}

int Stop() {
  if (!counting) return count;
  __glewGenFramebuffers = genFramebuffers;
  __glewGenRenderbuffers = genRenderbuffers;
  __glewGenBuffers = genBuffers;
  __glewGenVertexArrays = genVertexArrays;
  __glewGenQueries = genQueries;
  __glewCreateProgram = createProgram;
  __glewCreateShader = createShader;
  __glewRenderbufferStorage = renderbufferStorage;
  __glewBufferData = bufferData;
  counting = false;
  return count;
}

}  // namespace gl_allocations
