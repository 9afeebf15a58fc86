#pragma once
// The person field: mask pass and the two separable blur passes.
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

namespace fields {

// The mask modes of the mask pass (and `maskMode` of its program): the
// "Mask_Source" elements, and the whole frame for the "Full Frame" scope.
constexpr float kAlphaMask = 0.0f;
constexpr float kLumaKeyMask = 1.0f;
constexpr float kPersonMask = 2.0f;
constexpr float kWholeFrameMask = 3.0f;

struct MaskInputs {
  GLuint frameInput;  // host input or the newest stabilised input
  float maxU, maxV;   // visible part of the host input
  float maskMode;     // one of the modes above
  float lumaKey;
  GLuint personMask = 0;  // the person mask (r over the visible picture), read in the person mode
};

// Mask into `maskTarget`, horizontal blur into `scratch`, vertical back into `maskTarget`.
void RunMaskAndBlur(ffglex::FFGLShader& maskProgram, ffglex::FFGLShader& blurProgram,
                    const ffglex::FFGLFBO& maskTarget, const ffglex::FFGLFBO& scratch,
                    const ffglex::FFGLScreenQuad& quad, const MaskInputs& inputs);

// Mask mode from the parameters: Mask_Source, or the whole frame when Scope is below 0.5.
float MaskMode(float maskSource, float scope);

}  // namespace fields
