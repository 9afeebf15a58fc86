#include "fields/StabilisationStage.h"

#include "fields/MotionField.h"
#include "gpu/Pass.h"

namespace fields {

void StabilisationStage::Release() {
  stab.Release();
  stabSameSize.Release();
  quietStabilisation.Release();
  revealChange.Release();
  reveal.Release();
  stabilised.Release();
  revealPair.Release();
  revealChanged.Release();
  size = {};
  active = false;
  revealActive = false;
  ran = false;
}

bool StabilisationStage::Allocate(render_scale::Size wanted) {
  if (wanted == size && stabilised.targets[0].Exists()) return stabilised.Exists();
  // The size is recorded even when creation fails: a failure is retried on
  // the next frame through the existence check. Both elements or neither.
  if (stabilised.Recreate(static_cast<GLuint>(wanted.width), static_cast<GLuint>(wanted.height), GL_RGBA8, "stabilisation: input")) {
    // Start from transparent black rather than whatever the allocation held:
    // the warm-up frames still read the previous colour of fading pixels.
    ClearTargets({&stabilised.targets[0], &stabilised.targets[1]});
  }
  quietStabilisation.Forget();
  revealPair.Release();
  revealChanged.Release();
  size = wanted;
  stabilised.warmup = 2;
  revealPair.warmup = 2;
  return stabilised.Exists();
}

bool StabilisationStage::AllocateReveal() {
  if (revealPair.Exists() && revealChanged.Exists()) return true;
  revealPair.warmup = 2;
  const auto w = static_cast<GLuint>(size.width);
  const auto h = static_cast<GLuint>(size.height);
  revealChanged.Release();
  if (!revealPair.Recreate(w, h, GL_RGBA8, "stabilisation: reveal") || !revealChanged.Initialise(w, h, GL_R8, "stabilisation: reveal change")) {
    revealPair.Release();
    revealChanged.Release();
    return false;
  }
  // The trail term reads the previous element from the first frame on: start empty.
  ClearTargets({&revealPair.targets[0], &revealPair.targets[1]});
  return true;
}

GLuint StabilisationStage::Run(const StabilisationPlan& plan, GLuint hostInput, const ffglex::FFGLScreenQuad& quad) {
  ran = false;
  if (!plan.on) {
    active = false;
    revealActive = false;
    return hostInput;
  }
  if (!active) {
    stabilised.warmup = 2;
    revealPair.warmup = 2;
  }
  if (plan.reveal && !revealActive) revealPair.warmup = 2;
  active = true;
  revealActive = plan.reveal;

  if (!Allocate(plan.size)) return hostInput;
  const bool revealReady = plan.reveal && revealChange.Ensure() && reveal.Ensure() && AllocateReveal();
  // An input of exactly the pair's size is read texel for pixel (the same
  // values as filtered reads at texel centres, for less work).
  // Tile by tile where it can be, else one full pass (after which what the
  // written element holds is no longer tracked).
  if (!plan.inputSameSize || !quietStabilisation.Run(stabilised, hostInput, quad, plan.amin)) {
    quietStabilisation.Forget();
    const bool sameSize = plan.inputSameSize && stabSameSize.Ensure();
    RunStabilisation(sameSize ? stabSameSize.Program() : stab.Program(), stabilised, hostInput, quad, plan.amin);
  }
  if (revealReady)
    RunReveal({revealChange.Program(), reveal.Program()}, revealPair, revealChanged, stabilised, quad,
              plan.revealThreshold, plan.revealDecay);
  ran = true;
  return stabilised.Newest().GetTextureHandle();
}

}  // namespace fields
