#pragma once
// Input stabilisation and the motion reveal: a pair at input resolution (at
// most the scaled output) that steadies the input's alpha, and, with the
// reveal on, the pair of where and how recently the stabilised input changed.
#include "fields/QuietStabilisation.h"
#include "fields/Stabilisation.h"
#include "gpu/LazyProgram.h"
#include "gpu/PingPong.h"
#include "gpu/RenderScale.h"
#include "gpu/ShaderDefines.h"
#include "gpu/Stage.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "shaders/Shaders.h"

namespace fields {

// This frame's decision (see the frame plan).
struct StabilisationPlan {
  bool on = false;        // stabilise the input (smoothing or the reveal asks for it)
  bool reveal = false;    // draw the reveal field
  render_scale::Size size;  // the pair's size
  bool inputSameSize = false;  // the input's allocation is exactly that size
  float amin = 0.0f;
  float revealThreshold = 0.0f;
  float revealDecay = 0.0f;
};

class StabilisationStage : public Stage {
 public:
  bool Init() { return stab.Ensure(); }
  void Release() override;

  // Runs the plan; returns the texture the rest of the frame reads as its
  // input: the newest stabilised input, or `hostInput` when off or when the
  // pair cannot be had.
  GLuint Run(const StabilisationPlan& plan, GLuint hostInput, const ffglex::FFGLScreenQuad& quad);

  // Whether the last Run stabilised the input.
  bool Ran() const { return ran; }
  // The newest reveal element; 0 while there is none.
  GLuint RevealField() { return revealPair.Exists() ? revealPair.Newest().GetTextureHandle() : 0; }
  render_scale::Size Size() const { return size; }
  int Warmup() const { return stabilised.warmup; }

 private:
  bool Allocate(render_scale::Size wanted);
  bool AllocateReveal();

  LazyProgram stab{shaders::kStabFS};
  // For an input exactly the pair's size: read texel for pixel (built at first need).
  LazyProgram stabSameSize{shaders::kQuadVS, WithDefines(shaders::kStabFS, "#define STAB_SAME_SIZE 1\n")};
  LazyProgram revealChange{shaders::kRevealChangeFS};
  LazyProgram reveal{shaders::kRevealFS};
  PingPong stabilised;
  QuietStabilisation quietStabilisation;  // draws the same-size pass only where it changes anything
  PingPong revealPair;
  ffglex::FFGLFBO revealChanged;  // which texels changed this frame; lives with the reveal pair
  render_scale::Size size;
  bool active = false;
  bool revealActive = false;
  bool ran = false;
};

}  // namespace fields
