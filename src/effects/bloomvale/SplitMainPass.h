#pragma once
// Draws Bloomvale's main pass in two parts: the tiles that have flowers or
// petals with the whole main program, the others with a build of it that has
// no decoration code (and, when Volume_3D is off, builds without the relief).
// A SIMD rasteriser such as llvmpipe runs every branch of a shader for its
// whole pixel group, so code that a pixel skips still costs it; here a pixel
// runs only the code it needs. Both parts draw into an own target with a
// stencil (the host's framebuffer has none), marked per tile from the tile
// lists; the early stencil test keeps each program off the other's pixels.
// One copy then hands the frame to the framebuffer the main pass was to
// draw into, with the same viewport: the picture is exactly the one draw's.
// (The target is 8-bit for 8-bit main targets, float otherwise.)
#include <string>

#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

namespace bloomvale {

class SplitMainPass {
 public:
  // The complete fragment program text of the main program and the vertex
  // shader it is built with; the other builds are made from them (no GL).
  void Configure(const std::string& vertexShader, const std::string& mainProgramText);
  void Release();

  // Before the main pass binds anything: builds what this frame needs and
  // makes the target width x height (the main pass's size) in `format`:
  // GL_RGBA8 when the main target stores 8-bit colour (the copy then hands on
  // exactly what one draw would have stored), else GL_RGBA32F. False when
  // something is missing; Draw then draws the usual single quad.
  bool Prepare(int width, int height, GLenum format, bool relief);
  // This frame draws the usual single quad.
  void Cancel() { prepared = false; }

  // With the main program bound, its uniforms set, its textures bound, the
  // tile lists on `tilesUnit`, and the main target bound with its viewport
  // (of the prepared size): draws the main pass.
  void Draw(ffglex::FFGLShader& mainProgram, const ffglex::FFGLScreenQuad& quad, GLuint tilesUnit, int tileTexels);

 private:
  enum Build { kDecoratedFlat, kPlainRelief, kPlainFlat, kBuildCount };
  bool EnsureBuild(int build);
  bool EnsureHelpers();
  bool EnsureTarget(int width, int height, GLenum format);
  void ReleaseTarget();

  std::string vertexShader;
  std::string buildTexts[kBuildCount];
  ffglex::FFGLShader builds[kBuildCount];
  bool buildFailed[kBuildCount] = {};
  ffglex::FFGLShader markProgram, copyProgram;
  bool helpersFailed = false;
  GLuint framebuffer = 0, colour = 0, depthStencil = 0;
  int width = 0, height = 0;
  GLenum format = 0;
  int failedWidth = 0, failedHeight = 0;  // the last target that could not be made
  GLenum failedFormat = 0;
  bool prepared = false;
  bool reliefOn = false;
};

// Copies every active uniform of `to` (bound) that `from` also has, from `from`.
void CopyUniforms(GLuint from, GLuint to);

}  // namespace bloomvale
