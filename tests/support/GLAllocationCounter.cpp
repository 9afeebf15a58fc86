/*
 * Counts GL calls that make objects or storage, and separately adds up the bytes of texture and
 * renderbuffer storage. Texture calls arrive through the linker's __wrap_ functions, which stay
 * linked for the whole run and consult the two flags; later entry points arrive through GLEW
 * pointers that a Start saves and replaces and its Stop restores. Both halves replace the
 * glRenderbufferStorage pointer, so when they overlap, the one started last must stop first, or a
 * stale pointer is put back.
 */
#include "GLAllocationCounter.h"

#include <unordered_map>

extern "C" void __real_glGenTextures(GLsizei n, GLuint* textures);
extern "C" void __real_glDeleteTextures(GLsizei n, const GLuint* textures);
extern "C" void __real_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels);

namespace {

bool counting = false;
int count = 0;
// Texture allocations to let through, then to refuse (as a driver out of memory).
int allocationsToPass = -1;
int allocationsToRefuse = 0;

// Cleared by Start and not by Stop, so a test can stop counting, destroy its objects and then ask
// Alive about these names.
std::vector<gl_allocations::MadeName> made;

void Count() {
  if (counting) ++count;
}

// Runs after the GL call, which is what fills in the names. A 0 is skipped, since glCreateProgram
// and glCreateShader return it on failure.
void Keep(GLenum identifier, GLsizei n, const GLuint* names) {
  if (!counting) return;
  for (GLsizei i = 0; i < n; ++i)
    if (names[i] != 0) made.push_back({identifier, names[i]});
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

// A glGen* call counted, and its names kept.
void CountedGen(void(GLAPIENTRY* gen)(GLsizei, GLuint*), GLenum identifier, GLsizei n, GLuint* names) {
  // Adds one for the call, however many names it makes: glGenBuffers(3, ...) raises the count by 1
  // and puts three entries in the list.
  Count();
  gen(n, names);
  Keep(identifier, n, names);
}
GLuint CountedCreate(GLuint name, GLenum identifier) {
  Count();
  Keep(identifier, 1, &name);
  return name;
}

void GLAPIENTRY CountGenFramebuffers(GLsizei n, GLuint* names) { CountedGen(genFramebuffers, GL_FRAMEBUFFER, n, names); }
void GLAPIENTRY CountGenRenderbuffers(GLsizei n, GLuint* names) { CountedGen(genRenderbuffers, GL_RENDERBUFFER, n, names); }
void GLAPIENTRY CountGenBuffers(GLsizei n, GLuint* names) { CountedGen(genBuffers, GL_BUFFER, n, names); }
void GLAPIENTRY CountGenVertexArrays(GLsizei n, GLuint* names) { CountedGen(genVertexArrays, GL_VERTEX_ARRAY, n, names); }
void GLAPIENTRY CountGenQueries(GLsizei n, GLuint* names) { CountedGen(genQueries, GL_QUERY, n, names); }
GLuint GLAPIENTRY CountCreateProgram() { return CountedCreate(createProgram(), GL_PROGRAM); }
GLuint GLAPIENTRY CountCreateShader(GLenum type) { return CountedCreate(createShader(type), GL_SHADER); }
void GLAPIENTRY CountRenderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height) {
  Count();
  renderbufferStorage(target, format, width, height);
}
void GLAPIENTRY CountBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  Count();
  bufferData(target, size, data, usage);
}

// Memory tracing: bytes per texture and renderbuffer name.
bool tracing = false;
// Textures and renderbuffers have separate name spaces, so texture 5 and renderbuffer 5 can both
// exist and need a map each.
std::unordered_map<GLuint, long long> textureBytes;
std::unordered_map<GLuint, long long> renderbufferBytes;
PFNGLRENDERBUFFERSTORAGEPROC tracedRenderbufferStorage;
PFNGLDELETERENDERBUFFERSPROC tracedDeleteRenderbuffers;

// A format not listed counts as 4 bytes. The long long result also makes the callers' products
// with width and height 64-bit.
long long BytesPerTexel(GLenum format) {
  switch (format) {
    case GL_R8: return 1;
    case GL_RGBA16F: return 8;
    case GL_RGBA32F:
    case GL_RGBA32UI: return 16;
    default: return 4;  // GL_RGBA8, GL_DEPTH24_STENCIL8
  }
}

void GLAPIENTRY TraceRenderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height) {
  GLint bound = 0;
  // The call gives no name, so the binding tells which renderbuffer gets the storage. Assigning,
  // not adding, makes a second allocation replace the first: RGBA16F at 100 x 50 is 8 * 100 * 50 =
  // 40000 bytes, however often it is repeated.
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
  renderbufferBytes[static_cast<GLuint>(bound)] = BytesPerTexel(format) * width * height;
  tracedRenderbufferStorage(target, format, width, height);
}

void GLAPIENTRY TraceDeleteRenderbuffers(GLsizei n, const GLuint* names) {
  for (GLsizei i = 0; i < n; ++i) renderbufferBytes.erase(names[i]);
  tracedDeleteRenderbuffers(n, names);
}

}  // namespace

extern "C" void __wrap_glDeleteTextures(GLsizei n, const GLuint* textures) {
  if (tracing)
    for (GLsizei i = 0; i < n; ++i) textureBytes.erase(textures[i]);
  __real_glDeleteTextures(n, textures);
}

extern "C" void __wrap_glGenTextures(GLsizei n, GLuint* textures) {
  Count();
  __real_glGenTextures(n, textures);
  Keep(GL_TEXTURE, n, textures);
}

extern "C" void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
  Count();
  // Refusing begins when the pass count is exactly 0. After RefuseTextureAllocations(2, 1) two
  // calls go through, the third returns without storage, and from the fourth on they go through
  // again. A refused call has already been counted.
  if (allocationsToPass == 0 && allocationsToRefuse > 0) {
    --allocationsToRefuse;  // the level stays empty
    return;
  }
  if (allocationsToPass > 0) --allocationsToPass;
  if (tracing && level == 0 && target == GL_TEXTURE_2D) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    textureBytes[static_cast<GLuint>(bound)] =
        BytesPerTexel(static_cast<GLenum>(internalFormat)) * width * height;
  }
  __real_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

namespace gl_allocations {

// Takes effect at once, whether or not counting or tracing is on; a refuse of 0 ends it.
void RefuseTextureAllocations(int pass, int refuse) {
  allocationsToPass = pass;
  allocationsToRefuse = refuse;
}

void Start() {
  // A second Start would save the counting functions as the originals, and each would then call
  // itself without end.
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
  made.clear();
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

const std::vector<MadeName>& Made() { return made; }

// Needs the context that owns the name to be current. A name from glGen* is no object until it is
// first bound, so one generated but never bound gives false.
bool Alive(const MadeName& name) {
  switch (name.identifier) {
    case GL_TEXTURE: return glIsTexture(name.name);
    case GL_FRAMEBUFFER: return glIsFramebuffer(name.name);
    case GL_RENDERBUFFER: return glIsRenderbuffer(name.name);
    case GL_BUFFER: return glIsBuffer(name.name);
    case GL_VERTEX_ARRAY: return glIsVertexArray(name.name);
    case GL_QUERY: return glIsQuery(name.name);
    case GL_PROGRAM: return glIsProgram(name.name);
    case GL_SHADER: return glIsShader(name.name);
  }
  return false;
}

}  // namespace gl_allocations

namespace gl_memory {

void Start() {
  if (tracing) return;
  // Objects made earlier are in neither map, so they add nothing to Held until their storage is
  // specified again.
  textureBytes.clear();
  renderbufferBytes.clear();
  tracedRenderbufferStorage = __glewRenderbufferStorage;
  tracedDeleteRenderbuffers = __glewDeleteRenderbuffers;
  __glewRenderbufferStorage = TraceRenderbufferStorage;
  __glewDeleteRenderbuffers = TraceDeleteRenderbuffers;
  tracing = true;
}

long long Held() {
  long long bytes = 0;
  for (const auto& [name, size] : textureBytes) bytes += size;
  for (const auto& [name, size] : renderbufferBytes) bytes += size;
  return bytes;
}

void Stop() {
  // The maps are left as they are, so Held still gives the last total after Stop.
  if (!tracing) return;
  __glewRenderbufferStorage = tracedRenderbufferStorage;
  __glewDeleteRenderbuffers = tracedDeleteRenderbuffers;
  tracing = false;
}

}  // namespace gl_memory
