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

constexpr GLuint kCopyUnit = 14;  // free in the main pass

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
  program_cache::Release(copyProgram);
  helpersFailed = false;
  ReleaseTarget();
  failedWidth = failedHeight = 0;
  failedFormat = 0;
  prepared = false;
}

bool SplitMainPass::EnsureBuild(int build) {
  // Built at first need and not retried after a failure until GL release.
  if (builds[build].IsReady()) return true;
  if (buildFailed[build]) return false;
  if (!program_cache::Build(builds[build], vertexShader, "", buildTexts[build])) buildFailed[build] = true;
  return !buildFailed[build];
}

bool SplitMainPass::EnsureHelpers() {
  if (markProgram.IsReady() && copyProgram.IsReady()) return true;
  if (helpersFailed) return false;
  helpersFailed = !program_cache::Build(markProgram, shaders::kQuadVS, "", shaders::kBloomvaleMarkFS) ||
                  !program_cache::Build(copyProgram, shaders::kQuadVS, "", shaders::kBloomvaleCopyFS);
  return !helpersFailed;
}

void SplitMainPass::ReleaseTarget() {
  if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  if (colour) glDeleteTextures(1, &colour);
  if (depthStencil) glDeleteRenderbuffers(1, &depthStencil);
  framebuffer = colour = depthStencil = 0;
  width = height = 0;
  format = 0;
}

bool SplitMainPass::EnsureTarget(int w, int h, GLenum wantedFormat) {
  if (framebuffer && w == width && h == height && wantedFormat == format) return true;
  // A size that could not be made is not tried again every frame.
  if (w == failedWidth && h == failedHeight && wantedFormat == failedFormat) return false;
  ReleaseTarget();
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (w <= 0 || h <= 0 || w > maxSize || h > maxSize) {
    failedWidth = w;
    failedHeight = h;
    failedFormat = wantedFormat;
    return false;
  }
  glGenTextures(1, &colour);
  {
    ffglex::ScopedSamplerActivation unit(0);
    ffglex::Scoped2DTextureBinding bind(colour);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(wantedFormat), w, h, 0, GL_RGBA,
                 wantedFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  GLint previousRenderbuffer = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
  glGenRenderbuffers(1, &depthStencil);
  glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
  // Completeness tells whether the storage could be had; the host's pending
  // GL errors stay where they are.
  bool complete = false;
  glGenFramebuffers(1, &framebuffer);
  {
    ffglex::ScopedFBOBinding bind(framebuffer, ffglex::ScopedFBOBinding::RB_REVERT);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (!complete) {
    ReleaseTarget();
    failedWidth = w;
    failedHeight = h;
    failedFormat = wantedFormat;
    return false;
  }
  width = w;
  height = h;
  format = wantedFormat;
  return true;
}

bool SplitMainPass::Prepare(int w, int h, GLenum wantedFormat, bool relief) {
  reliefOn = relief;
  prepared = EnsureHelpers() && (relief || EnsureBuild(kDecoratedFlat)) &&
             EnsureBuild(relief ? kPlainRelief : kPlainFlat) && EnsureTarget(w, h, wantedFormat);
  return prepared;
}

void SplitMainPass::Draw(ffglex::FFGLShader& mainProgram, const ffglex::FFGLScreenQuad& quad, GLuint tilesUnit,
                         int tileTexels) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Blending or a scissor (which the host should not leave on) would make two
  // draws and a copy differ from one draw: then draw once.
  if (!prepared || viewport[2] != width || viewport[3] != height || glIsEnabled(GL_BLEND) ||
      glIsEnabled(GL_SCISSOR_TEST)) {
    prepared = false;
    quad.Draw();
    return;
  }
  prepared = false;
  ffglex::FFGLShader& decorated = reliefOn ? mainProgram : builds[kDecoratedFlat];
  ffglex::FFGLShader& plain = builds[reliefOn ? kPlainRelief : kPlainFlat];
  const GLuint main = mainProgram.GetGLID();

  GLint previousDraw = 0, previousRead = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_STENCIL_TEST);

  // 1 in the stencil over decorated tiles.
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glUseProgram(markProgram.GetGLID());
  markProgram.SetInt("tiles", static_cast<int>(tilesUnit));
  markProgram.SetInt("tileTexels", tileTexels);
  quad.Draw();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

  // Each part with its own build; every pixel is drawn by exactly one.
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  glUseProgram(decorated.GetGLID());
  if (decorated.GetGLID() != main) CopyUniforms(main, decorated.GetGLID());
  quad.Draw();
  glStencilFunc(GL_EQUAL, 0, 0xFF);
  glUseProgram(plain.GetGLID());
  CopyUniforms(main, plain.GetGLID());
  quad.Draw();
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, ~0u);  // the GL's defaults

  // The one draw into the main target.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glUseProgram(copyProgram.GetGLID());
  copyProgram.SetInt("src", static_cast<int>(kCopyUnit));
  copyProgram.SetInt("origin", viewport[0], viewport[1]);
  glActiveTexture(GL_TEXTURE0 + kCopyUnit);
  glBindTexture(GL_TEXTURE_2D, colour);
  quad.Draw();
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(main);
}

}  // namespace bloomvale
