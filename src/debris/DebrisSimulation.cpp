/*
 * Advances the debris pieces by drawing one program four times, once per state target, and manages
 * the two copies of those targets. Each draw reads all four current textures and writes one next
 * texture, so a frame is computed wholly from the previous one. The copies are not swapped here:
 * the caller flips them once it has finished with both.
 */
#include "debris/DebrisSimulation.h"

#include "gpu/Pass.h"

namespace debris {

// One missing target counts as no set at all, because the simulation reads all four current states
// and writes all four next ones.
bool DebrisStates::Exists() const {
  for (const auto& copy : copies)
    for (const ffglex::FFGLFBO& state : copy)
      if (!state.Exists()) return false;
  return true;
}

bool DebrisStates::Create() {
  Release();
  for (auto& copy : copies)
    for (ffglex::FFGLFBO& state : copy)
      if (!state.Initialise(kPieces, 1, GL_RGBA32F, "debris: piece state")) {
        // Targets made before the failing one are freed too, so a failed call leaves no partial
        // set behind.
        Release();
        return false;
      }
  for (const auto& copy : copies)
    for (const ffglex::FFGLFBO& state : copy) ClearTarget(state);
  return true;
}

void DebrisStates::Release() {
  for (auto& copy : copies)
    for (ffglex::FFGLFBO& state : copy) state.Release();
}

void RunDebrisSimulation(ffglex::FFGLShader& program, const DebrisStates& states, const DebrisSimInputs& inputs,
                         const DebrisMaterial& row, const DebrisFrameValues& values,
                         const ffglex::FFGLScreenQuad& quad) {
  // Without a motion texture the field is bound in its place and useMotion is 0, so unit 6 still
  // has a texture.
  const bool useMotion = inputs.motion != 0;
  for (int stage = 0; stage < kStates; ++stage) {
    RunPass(program, states.Next(stage), quad,
            {{"fxTex", 0, inputs.effect},
             {"s0Tex", 1, states.Current(0).GetTextureHandle()},
             {"s1Tex", 2, states.Current(1).GetTextureHandle()},
             {"s2Tex", 3, states.Current(2).GetTextureHandle()},
             {"physTex", 4, inputs.physics},
             {"fieldTex", 5, inputs.field},
             {"motionTex", 6, useMotion ? inputs.motion : inputs.field},
             {"s3Tex", 7, states.Current(3).GetTextureHandle()}},
            [&](ffglex::FFGLShader& p) {
              p.Set("dt", values.dt);
              p.Set("amount", values.amount);
              p.Set("inertia", values.inertia);
              p.Set("seed", values.seed);
              p.Set("stage", static_cast<float>(stage));
              p.Set("aspect", values.aspect);
              p.Set("mG", row.mG);
              p.Set("mTau", row.mTau);
              p.Set("mInherit", row.mInherit);
              p.Set("mPop", row.mPop);
              p.Set("mSpin", row.mSpin);
              p.Set("mLife", row.mLife);
              p.Set("mSizeMin", row.mSizeMin);
              p.Set("mSizeMax", row.mSizeMax);
              p.Set("mSpawn", row.mSpawn);
              p.Set("mDrip", row.mDrip);
              p.Set("mTurb", row.mTurb);
              p.Set("mSizeBy", row.mSizeBy);
              p.Set("mRest", row.mRest);
              p.Set("mFric", row.mFric);
              // Already multiplied by the row's mCollide; passing the row's own value here would
              // drop the "Collide" parameter.
              p.Set("mCollide", values.collide);
              p.Set("mFloor", values.floor);
              p.Set("useMotion", useMotion ? 1.0f : 0.0f);
            });
  }
}

}  // namespace debris
