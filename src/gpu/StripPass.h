#pragma once
// A pass over a small target (a table of one texel per screen tile, say),
// drawn in strips of a few rows, each a rasteriser tile above the last in a
// taller target, and then copied texel for texel into the target. A
// software rasteriser shares its tiles (llvmpipe's are 64 x 64) out among
// its threads: a 120 x 68 target is four tiles and keeps four threads busy,
// the same texels in strips keep every thread busy. The strips are
// independent draws into one framebuffer, so they cost one scene. The
// taller target lives only until the copy, so it comes from the pool that
// instances of one size share. A target of a few rows is drawn straight.
// The pass's program reads its texel as
// ivec2(gl_FragCoord.xy) - ivec2(0, stripRowShift).
#include <initializer_list>

#include "gpu/LazyProgram.h"
#include "gpu/Pass.h"
#include "gpu/TargetPool.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "shaders/Shaders.h"

class StripPass {
 public:
  static constexpr int kStripRows = 4;
  static constexpr int kStripPitch = 64;  // rows from one strip's start to the next
  // Targets of at most this many rows are drawn straight: two strips or one
  // tile row gain nothing over one draw.
  static constexpr int kMostRowsDrawnStraight = 2 * kStripRows;

  // Rows of the strips' target for a target `rows` high.
  static int SpreadRows(int rows);

  // The pass into `target`, as RunPass would draw it. When the strips'
  // target or the copy's program cannot be had, the pass is drawn straight
  // into the target (a failed size is not tried again every frame).
  void Run(ffglex::FFGLShader& program, const ffglex::FFGLFBO& target, const ffglex::FFGLScreenQuad& quad,
           std::initializer_list<PassInput> inputs, const std::function<void(ffglex::FFGLShader&)>& setUniforms);
  void Release();

 private:
  const ffglex::FFGLFBO* Spread(const ffglex::FFGLFBO& target);

  LazyProgram compact{shaders::kStripCompactFS};
  target_pool::Slot spread;
  target_pool::Shape failed;  // the last shape the pool could not make
  bool anyFailed = false;
  GLint maxTextureSize = 0;  // asked once per context it is made in (0: not yet)
};
