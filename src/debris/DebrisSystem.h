#pragma once
// One instance's debris: its programs (built at first need; a failed build
// turns debris off until GL is released), the piece states and the atlas,
// the per-piece reach and per-tile piece masks, the composite target, the
// pooled effect and composite targets, and the
// debris clock. Per debris frame: Prepare before the main pass, Run after it
// (simulation, atlas, flip, reach, tiles, the composite into its own target
// and the one copy into the host's framebuffer).
#include "debris/DebrisMaterials.h"
#include "debris/DebrisSimulation.h"
#include "gpu/FrameView.h"
#include "gpu/LazyProgram.h"
#include "gpu/RemakeOnChange.h"
#include "gpu/Stage.h"
#include "gpu/TargetPool.h"
#include "gpu/VertexlessDraw.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"
#include "shaders/Shaders.h"

namespace debris {

struct DebrisFrameInputs {
  GLuint field = 0, physics = 0, motion = 0;  // motion 0: the effect builds no motion field
  float dt = 1.0f / 60.0f;                    // this frame's physics time step
  float amount = 0.0f, inertia = 1.0f, collide = 1.0f, ground = 1.0f;
  DrawDestination destination;                // the host's framebuffer and the live viewport the composite covers
  bool destination8Bit = false;               // the host's colour is 8-bit
};

class DebrisSystem : public Stage {
 public:
  // How the composite finds its pieces: per tile (the product), or every
  // pixel visiting all 96 in one draw (what the tiles must reproduce; tests).
  enum class Visits { PerTile, EveryPiece };
  explicit DebrisSystem(Visits howVisited = Visits::PerTile) : visits(howVisited) {}
  // Changes how the composite finds its pieces from the next frame on.
  void SetVisits(Visits howVisited);

  // Builds what is missing (the composite for `shape`) and makes the effect
  // target width x height (the scaled output size); false when debris cannot
  // run this frame.
  bool Prepare(int width, int height, int shape);
  // The target the main pass draws into on a debris frame (after Prepare).
  const ffglex::FFGLFBO* EffectTarget() const { return target_pool::Target(effectSlot); }

  // The debris step, after the main pass: draws the composite into
  // inputs.destination. Leaves that destination bound.
  void Run(const DebrisMaterial& row, const DebrisFrameInputs& inputs, const ffglex::FFGLScreenQuad& quad);

  // Frees every GL object; the next Prepare builds again (also after a failure).
  void Release() override;

  const DebrisStates& States() const { return states; }
  const DebrisClock& Clock() const { return clock; }
  bool BuildFailed() const { return buildFailed; }

 private:
  bool EnsurePrograms();
  bool EnsureRenderProgram(int shape);
  void ReleasePrograms();
  void FailBuild();

  // The frame's one draw when the debris targets cannot be had: the effect
  // output over the live viewport, as valid premultiplied colour.
  void HandOnEffectOutput(const ffglex::FFGLFBO& effect, const DebrisFrameInputs& inputs,
                          const ffglex::FFGLScreenQuad& quad);
  // Clears pieceTiles and marks in it, per tile, the pieces to draw and the
  // shadows to cast.
  void DrawTileMasks(float aspect, int viewWidth, int viewHeight, const ffglex::FFGLScreenQuad& quad);
  // The composite's target at the live viewport's size and the host's
  // precision; a size and format that failed once are not tried again.
  bool EnsureComposite(int width, int height, GLenum format);

  Visits visits;
  LazyProgram simProgram{shaders::kDebrisSimFS};
  LazyProgram atlasProgram{shaders::kDebrisAtlasFS};
  LazyProgram reachProgram{shaders::kDebrisReachFS};
  LazyProgram tilesProgram{shaders::kDebrisTilesVS, shaders::kDebrisTilesFS};
  LazyProgram plainProgram{shaders::kDebrisPlainFS};
  LazyProgram copyProgram{shaders::kDebrisCopyFS};
  static constexpr int kShapes = 9;
  LazyProgram renderPrograms[kShapes];  // one build per shape, made at first need
  bool buildFailed = false;
  DebrisStates states;
  ffglex::FFGLFBO atlas[2];  // flips with the states
  ffglex::FFGLFBO pieceReach;  // 96 x 3: where each piece can draw
  ffglex::FFGLFBO pieceTiles;  // per tile two 96-bit masks (RGBA32UI): pieces to draw, shadows to cast
  VertexlessDraw tileQuads;    // the composite's quad per tile, placed by its vertex shader
  // The composite at the live viewport's size, from the per-context pool
  // (written whole and consumed within the frame).
  target_pool::Slot compositeSlot;
  RemakeOnChange compositeShape;
  target_pool::Slot effectSlot;
  int width = 0, height = 0;
  DebrisClock clock;  // survives GL release
};

}  // namespace debris
