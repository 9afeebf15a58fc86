#pragma once
// The debris pieces' state on the GPU: four pairs of 96 x 1 float targets
// (current and next copy, one shared current-copy index), and the simulation
// that advances every piece by one frame in four stages, one per state.
#include "debris/DebrisMaterials.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

namespace debris {

constexpr int kPieces = 96;
constexpr int kStates = 4;

struct DebrisStates {
  ffglex::FFGLFBO copies[2][kStates];  // [copy][state]
  int current = 0;                     // the copy the last frame wrote

  bool Exists() const;
  // Creates both copies of the four states, cleared to 0 (every slot free);
  // false, holding nothing, on failure. Leaves the viewport as it was.
  bool Create();
  void Release();
  const ffglex::FFGLFBO& Current(int state) const { return copies[current][state]; }
  const ffglex::FFGLFBO& Next(int state) const { return copies[1 - current][state]; }
  // After the frame's passes wrote the next copies.
  void Flip() { current = 1 - current; }
};

struct DebrisSimInputs {
  GLuint effect = 0;     // this frame's effect output (alpha: where it drew something solid)
  GLuint field = 0;      // newest smoothed field: r mask, g soft, b wide
  GLuint physics = 0;    // newest physics field: rg body velocity
  GLuint motion = 0;     // motion field (r history), or 0 when the effect builds none
};

// The four stages into the next copies (the caller flips after the atlas
// pass); the caller restores the live viewport afterwards.
void RunDebrisSimulation(ffglex::FFGLShader& program, const DebrisStates& states, const DebrisSimInputs& inputs,
                         const DebrisMaterial& row, const DebrisFrameValues& values,
                         const ffglex::FFGLScreenQuad& quad);

}  // namespace debris
