#pragma once
// What the history, pre-pass and state stages get from the frame: the
// analysis results, the sizes they follow, the clocks, and the kit's standard
// and parameter uniforms of this frame.
#include "fields/FrameFields.h"
#include "kit/ffglex/FFGLShader.h"
#include "kit/ffglex/UniformValues.h"

struct ServiceFrame {
  fields::FrameFields fields;  // units 0 (input), 1 (mask), 3 (motion; 0: none), 5 (physics)
  int liveWidth = 0, liveHeight = 0;
  int scaledWidth = 0, scaledHeight = 0;
  int scaledHeightUnclamped = 0;  // the scaled height before its minimum of 16
  float beatClock = 0.0f;
  double hostTime = 0.0;
  const ffglex::UniformValues* kitUniforms = nullptr;  // the standard and parameter uniforms
};

// What the pre and state programs get besides their own: the kit's uniforms,
// then `resolution` and the field and clock uniforms of the frame.
inline void SendServiceUniforms(ffglex::FFGLShader& program, const ServiceFrame& frame, int resolutionWidth,
                                int resolutionHeight) {
  if (frame.kitUniforms) frame.kitUniforms->Apply(program);
  program.Set("resolution", static_cast<float>(resolutionWidth), static_cast<float>(resolutionHeight));
  program.Set("maxUV", frame.fields.maxU, frame.fields.maxV);
  program.Set("fieldTexel", frame.fields.fieldTexelX, frame.fields.fieldTexelY);
  program.Set("beatClock", frame.beatClock);
}
