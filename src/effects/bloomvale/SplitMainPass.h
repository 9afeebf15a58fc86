#pragma once
// Draws Bloomvale's main pass in two parts (StencilSplit): the tiles that
// have flowers or petals with the whole main program, the others with a build
// of it that has no decoration code (and, when Volume_3D is off, builds
// without the relief), so each pixel runs only the code it needs.
#include <string>

#include "framework/StencilSplit.h"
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
  // makes the split's target width x height (the main pass's size) in
  // `format`. False when something is missing; Draw then draws the usual
  // single quad.
  bool Prepare(int width, int height, GLenum format, bool relief);
  // This frame draws the usual single quad.
  void Cancel() { prepared = false; }

  // With the main program bound, its uniforms set, its textures bound, the
  // tile lists on `tilesUnit`, and the main target bound with its viewport
  // (of the prepared size): draws the main pass; ends with the main program bound.
  void Draw(ffglex::FFGLShader& mainProgram, const ffglex::FFGLScreenQuad& quad, GLuint tilesUnit, int tileTexels);

 private:
  enum Build { kDecoratedFlat, kPlainRelief, kPlainFlat, kBuildCount };
  bool EnsureBuild(int build);
  bool EnsureMark();

  std::string vertexShader;
  std::string buildTexts[kBuildCount];
  ffglex::FFGLShader builds[kBuildCount];
  bool buildFailed[kBuildCount] = {};
  ffglex::FFGLShader markProgram;
  bool markFailed = false;
  StencilSplit split;
  bool prepared = false;
  bool reliefOn = false;
};

// Copies every active uniform of `to` (bound) that `from` also has, from `from`.
void CopyUniforms(GLuint from, GLuint to);

}  // namespace bloomvale
