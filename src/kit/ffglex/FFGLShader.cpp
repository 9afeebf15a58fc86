/*
 * Builds GL programs from shader texts and sets their uniforms through a cache of locations.
 * Compile turns each non-empty text into a shader object, links them and keeps the result as an
 * owned program. That program can then be handed out with TakeOwnedProgram and used again through
 * UseShared, after which this object no longer deletes it. Whatever changes the program also
 * clears the cache, since locations hold for one program only. The setters act on the program
 * bound in GL, so this one has to be in use before they are called.
 */
#include "kit/ffglex/FFGLShader.h"

#include "kit/HostLog.h"
#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"

namespace ffglex {
namespace {

std::string ShaderInfoLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The length GL reports includes the terminating null, which would otherwise stay inside the
  // string; the loop below strips it along with trailing newlines.
  std::string log(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

std::string ProgramInfoLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

// Returns the shader name, or 0 after logging the compile error.
GLuint CompileStage(GLenum stage, const ShaderText& source, const char* errorPrefix) {
  GLuint shader = glCreateShader(stage);
  if (!shader) {
    FFGLLog::LogToHost(std::string(errorPrefix) + "glCreateShader failed");
    return 0;
  }
  const char* text = source.Text().c_str();
  // Passing the length explicitly means GL does not look for a terminating null.
  const GLint length = static_cast<GLint>(source.Text().size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    // The log must be read before the shader is deleted, as it goes with the object.
    FFGLLog::LogToHost(std::string(errorPrefix) + MapInfoLog(ShaderInfoLog(shader), source));
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

bool FFGLShader::Compile(const ShaderText& vertexSource, const ShaderText& fragmentSource,
                         const ShaderText& geometrySource,
                         const std::vector<std::string>& feedbackVaryings) {
  if (program != 0 || vertexSource.Empty()) return false;
  // A program without a fragment stage is accepted only when it captures vertex output through
  // transform feedback.
  if (fragmentSource.Empty() && feedbackVaryings.empty()) return false;

  std::vector<GLuint> stages;
  // Frees the stages made so far. It is given 0 when a later stage fails to compile, as there is
  // no program to detach from yet; after linking it gets the program, because an attached shader
  // is only marked for deletion until it is detached.
  auto deleteStages = [&stages](GLuint linkedProgram) {
    for (GLuint stage : stages) {
      if (linkedProgram) glDetachShader(linkedProgram, stage);
      glDeleteShader(stage);
    }
  };
  struct Stage {
    GLenum kind;
    const ShaderText& source;
    const char* prefix;
  };
  const Stage wanted[] = {{GL_VERTEX_SHADER, vertexSource, "Vertex Shader error: "},
                          {GL_GEOMETRY_SHADER, geometrySource, "Geometry Shader error: "},
                          {GL_FRAGMENT_SHADER, fragmentSource, "Fragment Shader error: "}};
  for (const Stage& stage : wanted) {
    // The geometry text is usually the optional one; an empty text simply leaves its stage out.
    if (stage.source.Empty()) continue;
    GLuint shader = CompileStage(stage.kind, stage.source, stage.prefix);
    if (!shader) {
      deleteStages(0);
      return false;
    }
    stages.push_back(shader);
  }

  GLuint linked = glCreateProgram();
  for (GLuint stage : stages) glAttachShader(linked, stage);
  if (!feedbackVaryings.empty()) {
    std::vector<const char*> names;
    for (const auto& name : feedbackVaryings) names.push_back(name.c_str());
    // Captured varyings take effect at the next link, so they must be named before glLinkProgram.
    // They are written interleaved into one buffer, in the order of the list.
    glTransformFeedbackVaryings(linked, static_cast<GLsizei>(names.size()), names.data(),
                                GL_INTERLEAVED_ATTRIBS);
  }
  glLinkProgram(linked);
  GLint ok = GL_FALSE;
  glGetProgramiv(linked, GL_LINK_STATUS, &ok);
  // Runs whether or not the link worked; the program and its info log outlive the shader objects.
  deleteStages(linked);
  if (ok != GL_TRUE) {
    FFGLLog::LogToHost("Shader link error: " +
                       MapLinkLog(ProgramInfoLog(linked), vertexSource, geometrySource, fragmentSource));
    glDeleteProgram(linked);
    return false;
  }
  // Members change only from here on, so a failed Compile leaves the object as it was.
  program = linked;
  ownsProgram = true;
  sharedOwner = nullptr;
  label = LabelFor(vertexSource, fragmentSource);
  debug_labels::Label(GL_PROGRAM, program, label);
  locations.clear();
  return true;
}

namespace {

// The last chunk of `text` that is a file of its own (not generated, not a wrapper).
std::string OwnFile(const ShaderText& text) {
  std::string found;
  for (const ShaderText::Span& span : text.Spans()) {
    const std::string& chunk = span.chunk;
    const bool generated = !chunk.empty() && chunk.front() == '<';
    // The suffix is 13 characters long, and the strict comparison means a chunk named exactly
    // "_wrapper.glsl" still counts as a file of its own.
    const bool wrapper = chunk.size() > 13 && chunk.compare(chunk.size() - 13, 13, "_wrapper.glsl") == 0;
    if (!generated && !wrapper) found = chunk;
  }
  return found;
}

}  // namespace

// Fragment "mask_fs.glsl" with vertex "quad_vs.glsl" gives "mask_fs.glsl"; with a vertex file
// "warp_vs.glsl" it gives "mask_fs.glsl with warp_vs.glsl". Without a fragment file the vertex
// file names the program, or "program" if that is plain too.
std::string FFGLShader::LabelFor(const ShaderText& vertexSource, const ShaderText& fragmentSource) {
  const std::string fragment = OwnFile(fragmentSource);
  const std::string vertex = OwnFile(vertexSource);
  const bool plainVertex = vertex.empty() || vertex == "kit_vertex.glsl" || vertex == "quad_vs.glsl";
  if (fragment.empty()) return plainVertex ? std::string("program") : vertex;
  return plainVertex ? fragment : fragment + " with " + vertex;
}

// Returns 0 for a shared or empty object, so a program cannot be handed out twice. The caller
// becomes responsible for deleting the result.
GLuint FFGLShader::TakeOwnedProgram() {
  if (!ownsProgram) return 0;
  const GLuint taken = program;
  program = 0;
  ownsProgram = false;
  locations.clear();
  return taken;
}

// Replaces the current program without deleting it, so an owned one has to be taken out or freed
// beforehand.
void FFGLShader::UseShared(GLuint sharedProgram, void* owner, const std::string& sharedLabel) {
  program = sharedProgram;
  ownsProgram = false;
  sharedOwner = owner;
  label = sharedLabel;
  locations.clear();
}

void FFGLShader::FreeGLResources() {
  // A shared program is left to its owner, and an owned one is deleted only while its context's
  // names may be touched.
  if (ownsProgram && program != 0 && MayDeleteGLNames()) glDeleteProgram(program);
  program = 0;
  ownsProgram = false;
  sharedOwner = nullptr;
  label.clear();
  locations.clear();
}

GLint FFGLShader::FindUniform(const char* name) {
  if (!program) return -1;
  auto found = locations.find(name);
  if (found != locations.end()) return found->second;
  const GLint location = glGetUniformLocation(program, name);
  // A result of -1 is cached as well, so a uniform the linker dropped costs one GL query and not
  // one per frame.
  locations.emplace(name, location);
  return location;
}

void FFGLShader::Set(const char* name, float value) {
  const GLint location = FindUniform(name);
  // Location 0 is valid, hence the comparison with zero and not a plain truth test.
  if (location >= 0) glUniform1f(location, value);
}

void FFGLShader::Set(const char* name, float x, float y) {
  const GLint location = FindUniform(name);
  if (location >= 0) glUniform2f(location, x, y);
}

void FFGLShader::Set(const char* name, float x, float y, float z, float w) {
  const GLint location = FindUniform(name);
  if (location >= 0) glUniform4f(location, x, y, z, w);
}

void FFGLShader::SetInt(const char* name, int value) {
  const GLint location = FindUniform(name);
  if (location >= 0) glUniform1i(location, value);
}

void FFGLShader::SetInt(const char* name, int x, int y) {
  const GLint location = FindUniform(name);
  if (location >= 0) glUniform2i(location, x, y);
}

void FFGLShader::SetInt(const char* name, int x, int y, int z, int w) {
  const GLint location = FindUniform(name);
  if (location >= 0) glUniform4i(location, x, y, z, w);
}

void FFGLShader::SetBool(const char* name, bool value) { SetInt(name, value ? 1 : 0); }

}  // namespace ffglex
