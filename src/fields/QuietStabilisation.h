#pragma once
// The stabilisation of an input the pair's size, drawn only where it can
// change anything. Most of a frame around a performer with alpha is
// transparent in the input, in the previous result and in the element about
// to be written; such a tile would be drawn transparent black over
// transparent black. One small pass per frame decides per 16 x 16 tile
// (from the input's alpha and what is known of the two elements) and
// records where the written element will be transparent black; the
// stabilisation then draws one point per remaining tile.
#include "gpu/LazyProgram.h"
#include "gpu/PingPong.h"
#include "gpu/VertexlessDraw.h"
#include "gpu/StripPass.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "gpu/ShaderDefines.h"
#include "shaders/Shaders.h"

namespace fields {

class QuietStabilisation {
 public:
  void Release();
  // What the pair's elements hold is no longer known (made again, or written
  // by something else).
  void Forget() { zeroTable[0] = zeroTable[1] = -1; }

  // The stabilisation pass of an input exactly the pair's size, into the
  // older element; flips the pair as the full pass does. False, with nothing
  // drawn, when its programs or tables cannot be had (the caller then runs
  // the full pass and calls Forget).
  bool Run(PingPong& stabilised, GLuint hostInput, const ffglex::FFGLScreenQuad& quad, float amin);

 private:
  bool EnsureTables(int tilesAcross, int tilesUp);

  LazyProgram decide{shaders::kStabTilesFS};
  LazyProgram drawTiles{shaders::kTilePointsVS, WithDefines(shaders::kStabFS, "#define STAB_SAME_SIZE 1\n")};
  // Tile tables (r: drawn this frame, g: the element is transparent black);
  // zeroTable[e] names the table that describes element e, -1 for none.
  ffglex::FFGLFBO tables[3];
  StripPass decideStrips;  // the decision, a texel per tile, gathers 256 texels apiece
  VertexlessDraw tilePoints;  // one point per tile, placed and kept or dropped by its vertex shader
  int zeroTable[2] = {-1, -1};
};

}  // namespace fields
