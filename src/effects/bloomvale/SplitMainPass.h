#pragma once
// Draws Bloomvale's main pass in parts (StencilSplit): the tiles that have
// flowers or petals with the whole main program, the other shown tiles with a
// build of it that has no decoration code (and, when Volume_3D is off, builds
// without the relief), so each pixel runs only the code it needs. Tiles
// without decorations whose mask is provably empty everywhere (QuietTiles)
// are transparent black in every build: no program runs there. Every build
// gets the frame's main uniforms from the values the framework holds.
#include <string>

#include "gpu/FrameView.h"
#include "gpu/LazyProgram.h"
#include "gpu/StencilSplit.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"
#include "kit/ffglex/UniformValues.h"

namespace bloomvale {

class SplitMainPass {
 public:
  // The complete fragment program text of the main program and the vertex
  // shader it is built with; the other builds are made from them (no GL).
  void Configure(const ffglex::ShaderText& vertexShader, const ffglex::ShaderText& mainProgramText);
  void Release();

  // Before the main pass binds anything: builds what this frame needs and
  // makes the split's target width x height (the main pass's size) in
  // `format`. False when something is missing; Draw then draws the usual
  // single quad.
  bool Prepare(int width, int height, GLenum format, bool relief);
  // This frame draws the usual single quad.
  void Cancel() { prepared = false; }

  // With the main program bound with `uniforms` applied, its textures bound
  // and `destination` (of the prepared size) bound: draws the main pass, with
  // the tile lists `tileLists` (`tileTexels` texels a tile; the decorated
  // flag in slot 1) and `shownTiles` (QuietTiles; 0: every tile shown). Ends
  // with the main program bound.
  void Draw(ffglex::FFGLShader& mainProgram, const ffglex::UniformValues& uniforms,
            const DrawDestination& destination, const ffglex::FFGLScreenQuad& quad, GLuint tileLists,
            int tileTexels, GLuint shownTiles);

 private:
  enum Build { kDecoratedFlat, kPlainRelief, kPlainFlat, kBuildCount };

  LazyProgram builds[kBuildCount];
  StencilSplit split;
  bool prepared = false;
  bool reliefOn = false;
};

}  // namespace bloomvale
