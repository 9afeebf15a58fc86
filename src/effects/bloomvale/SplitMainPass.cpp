/*
 * Derives three builds from the main program's text and shares a frame's draw out among them and
 * the caller's own main program. Prepare builds what the relief switch calls for and records
 * whether all of it succeeded. Draw uses that record up, so each split draw needs its own Prepare;
 * without one, a single quad is drawn with the program already bound.
 */
#include "effects/bloomvale/SplitMainPass.h"

#include "gpu/ShaderDefines.h"
#include "shaders/Shaders.h"

namespace bloomvale {

void SplitMainPass::Configure(const ffglex::ShaderText& vertex, const ffglex::ShaderText& mainProgramText) {
  builds[kDecoratedFlat].SetSources(vertex, WithDefines(mainProgramText, "#define BV_FLAT 1\n"));
  builds[kPlainRelief].SetSources(vertex, WithDefines(mainProgramText, "#define BV_PLAIN 1\n"));
  builds[kPlainFlat].SetSources(vertex, WithDefines(mainProgramText, "#define BV_PLAIN 1\n#define BV_FLAT 1\n"));
}

void SplitMainPass::Release() {
  for (LazyProgram& build : builds) build.Release();
  split.Release();
  prepared = false;
}

bool SplitMainPass::Prepare(int w, int h, GLenum format, bool relief) {
  reliefOn = relief;
  // With relief on, the decorated tiles use the caller's main program, so just kPlainRelief is
  // ensured; with it off, both flat builds are.
  prepared = (relief || builds[kDecoratedFlat].Ensure()) &&
             builds[relief ? kPlainRelief : kPlainFlat].Ensure() && split.Ensure(w, h, format);
  return prepared;
}

void SplitMainPass::Draw(ffglex::FFGLShader& mainProgram, const ffglex::UniformValues& uniforms,
                         const DrawDestination& destination, const ffglex::FFGLScreenQuad& quad, GLuint tileLists,
                         int tileTexels, GLuint shownTiles) {
  const bool ready = prepared && split.CanDraw(destination);
  prepared = false;
  if (!ready) {
    quad.Draw();
    return;
  }
  ffglex::FFGLShader& decorated = reliefOn ? mainProgram : builds[kDecoratedFlat].Program();
  ffglex::FFGLShader& plain = builds[reliefOn ? kPlainRelief : kPlainFlat].Program();
  StencilSplit::Parts parts;
  parts.shownTiles = {shownTiles, 1, 0};
  parts.markedTiles = {tileLists, tileTexels, 1};
  parts.useMarkedProgram = [&] {
    glUseProgram(decorated.GetGLID());
    // Uniform values belong to one GL program, so a derived build needs this frame's set applied.
    if (&decorated != &mainProgram) uniforms.Apply(decorated);
  };
  parts.useRestProgram = [&] {
    glUseProgram(plain.GetGLID());
    uniforms.Apply(plain);
  };
  split.Draw(quad, parts, destination);
  glUseProgram(mainProgram.GetGLID());
}

}  // namespace bloomvale
