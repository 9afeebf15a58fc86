#pragma once
// Motion histories: the field-resolution motion field and the
// input-resolution reveal field.
#include "gpu/PingPong.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

namespace fields {

// Motion_Decay (within 0..0.999) raised to 60 x dt: the same fade per second at any frame rate.
float MotionDecay(float motionDecay, float physicsStep);
// Luma change a reveal texel needs: 0.14 - 0.11 x Motion_Sens (Motion_Sens read within 0..1).
float RevealThreshold(float motionSens);

struct MotionInputs {
  GLuint frameInput;
  float maxU, maxV;
  float sens;  // Motion_Sens
  float decay;
};

// The frame input and the newest motion element into the other; flips.
void RunMotion(ffglex::FFGLShader& program, PingPong& motion, const ffglex::FFGLScreenQuad& quad,
               const MotionInputs& inputs);

struct RevealPrograms {
  ffglex::FFGLShader& change;  // kRevealChangeFS
  ffglex::FFGLShader& reveal;  // kRevealFS
};

// Which texels changed between the two newest stabilised inputs (into
// `changed`, stabilised-input size), then from those and the newest reveal
// element into the other reveal element; flips. Warm only once both pairs
// are past their warm-up (the stabilised pair as this frame's stabilisation
// left it).
void RunReveal(const RevealPrograms& programs, PingPong& reveal, const ffglex::FFGLFBO& changed,
               PingPong& stabilised, const ffglex::FFGLScreenQuad& quad, float threshold, float decay);

}  // namespace fields
