#include "effects/bloomvale/SplitMainPass.h"

#include <vector>

#include "framework/ProgramCache.h"
#include "kit/ffglex/ScopedBindings.h"
#include "shaders/Shaders.h"

namespace bloomvale {

namespace {

// The main program text with `defines` after its #version line.
std::string WithDefines(const std::string& program, const char* defines) {
  const size_t lineEnd = program.find('\n');
  if (lineEnd == std::string::npos) return program;
  return program.substr(0, lineEnd + 1) + defines + program.substr(lineEnd + 1);
}

}  // namespace

void CopyUniforms(GLuint from, GLuint to) {
  GLint count = 0;
  glGetProgramiv(to, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(to, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    const GLint source = glGetUniformLocation(from, name);
    const GLint target = glGetUniformLocation(to, name);
    if (source < 0 || target < 0 || size != 1) continue;
    GLfloat f[4] = {};
    GLint n[4] = {};
    switch (type) {
      case GL_FLOAT: glGetUniformfv(from, source, f); glUniform1fv(target, 1, f); break;
      case GL_FLOAT_VEC2: glGetUniformfv(from, source, f); glUniform2fv(target, 1, f); break;
      case GL_FLOAT_VEC3: glGetUniformfv(from, source, f); glUniform3fv(target, 1, f); break;
      case GL_FLOAT_VEC4: glGetUniformfv(from, source, f); glUniform4fv(target, 1, f); break;
      case GL_INT_VEC2: glGetUniformiv(from, source, n); glUniform2iv(target, 1, n); break;
      case GL_INT_VEC3: glGetUniformiv(from, source, n); glUniform3iv(target, 1, n); break;
      case GL_INT_VEC4: glGetUniformiv(from, source, n); glUniform4iv(target, 1, n); break;
      default:  // int, bool and samplers: one integer
        glGetUniformiv(from, source, n);
        glUniform1i(target, n[0]);
        break;
    }
  }
}

void SplitMainPass::Configure(const std::string& vertex, const std::string& mainProgramText) {
  vertexShader = vertex;
  buildTexts[kDecoratedFlat] = WithDefines(mainProgramText, "#define BV_FLAT 1\n");
  buildTexts[kPlainRelief] = WithDefines(mainProgramText, "#define BV_PLAIN 1\n");
  buildTexts[kPlainFlat] = WithDefines(mainProgramText, "#define BV_PLAIN 1\n#define BV_FLAT 1\n");
}

void SplitMainPass::Release() {
  for (int b = 0; b < kBuildCount; ++b) {
    program_cache::Release(builds[b]);
    buildFailed[b] = false;
  }
  program_cache::Release(markProgram);
  markFailed = false;
  split.Release();
  prepared = false;
}

bool SplitMainPass::EnsureBuild(int build) {
  // Built at first need and not retried after a failure until GL release.
  if (builds[build].IsReady()) return true;
  if (buildFailed[build]) return false;
  if (!program_cache::Build(builds[build], vertexShader, "", buildTexts[build])) buildFailed[build] = true;
  return !buildFailed[build];
}

bool SplitMainPass::EnsureMark() {
  if (markProgram.IsReady()) return true;
  if (markFailed) return false;
  markFailed = !program_cache::Build(markProgram, shaders::kQuadVS, "", shaders::kBloomvaleMarkFS);
  return !markFailed;
}

bool SplitMainPass::Prepare(int w, int h, GLenum format, bool relief) {
  reliefOn = relief;
  prepared = EnsureMark() && (relief || EnsureBuild(kDecoratedFlat)) &&
             EnsureBuild(relief ? kPlainRelief : kPlainFlat) && split.Ensure(w, h, format);
  return prepared;
}

void SplitMainPass::Draw(ffglex::FFGLShader& mainProgram, const ffglex::FFGLScreenQuad& quad, GLuint tilesUnit,
                         int tileTexels) {
  const bool ready = prepared && split.CanDraw();
  prepared = false;
  if (!ready) {
    quad.Draw();
    return;
  }
  ffglex::FFGLShader& decorated = reliefOn ? mainProgram : builds[kDecoratedFlat];
  ffglex::FFGLShader& plain = builds[reliefOn ? kPlainRelief : kPlainFlat];
  const GLuint main = mainProgram.GetGLID();
  StencilSplit::Parts parts;
  parts.mark = [&] {
    glUseProgram(markProgram.GetGLID());
    markProgram.SetInt("tiles", static_cast<int>(tilesUnit));
    markProgram.SetInt("tileTexels", tileTexels);
  };
  parts.marked = [&] {
    glUseProgram(decorated.GetGLID());
    if (decorated.GetGLID() != main) CopyUniforms(main, decorated.GetGLID());
  };
  parts.rest = [&] {
    glUseProgram(plain.GetGLID());
    CopyUniforms(main, plain.GetGLID());
  };
  split.Draw(quad, parts);
  glUseProgram(main);
}

}  // namespace bloomvale
