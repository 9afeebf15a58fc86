#pragma once
// The person field: mask pass and the two separable blur passes.
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "kit/ffglex/FFGLShader.h"

namespace fields {

struct MaskInputs {
  GLuint frameInput;  // host input or the newest stabilised input
  float maxU, maxV;   // visible part of the host input
  float maskMode;     // 0 alpha, 1 luma key, 2 whole frame
  float lumaKey;
};

// Mask into `maskTarget`, horizontal blur into `scratch`, vertical back into `maskTarget`.
void RunMaskAndBlur(ffglex::FFGLShader& maskProgram, ffglex::FFGLShader& blurProgram,
                    const ffglex::FFGLFBO& maskTarget, const ffglex::FFGLFBO& scratch,
                    const ffglex::FFGLScreenQuad& quad, const MaskInputs& inputs);

// Mask mode from the parameters: Mask_Source, or 2 when Scope is below 0.5.
float MaskMode(float maskSource, float scope);

}  // namespace fields
