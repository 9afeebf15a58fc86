#pragma once
// What the history, pre-pass and state stages get from the frame pipeline.
#include <GL/glew.h>

#include <functional>

#include "kit/ffglex/FFGLShader.h"

struct ServiceFrame {
  int liveWidth = 0, liveHeight = 0;
  int scaledWidth = 0, scaledHeight = 0;
  int scaledHeightUnclamped = 0;  // the scaled height before its minimum of 16
  GLuint frameInput = 0;          // unit 0
  float maxU = 1.0f, maxV = 1.0f;
  GLuint maskField = 0;  // unit 1
  float fieldTexelX = 0.0f, fieldTexelY = 0.0f;
  float beatClock = 0.0f;
  GLuint motionField = 0;  // unit 3; 0 for effects that leave motion to the framework's main pass only
  bool bindMotion = false;
  GLuint physField = 0;  // unit 5
  double hostTime = 0.0;
  // The kit's standard and parameter uniforms, on a bound effect program.
  std::function<void(ffglex::FFGLShader&)> sendKitUniforms;
};

// What the pre and state programs get besides their own: the kit's uniforms,
// then `resolution` and the field and clock uniforms of the frame.
inline void SendServiceUniforms(ffglex::FFGLShader& program, const ServiceFrame& frame, int resolutionWidth,
                                int resolutionHeight) {
  frame.sendKitUniforms(program);
  program.Set("resolution", static_cast<float>(resolutionWidth), static_cast<float>(resolutionHeight));
  program.Set("maxUV", frame.maxU, frame.maxV);
  program.Set("fieldTexel", frame.fieldTexelX, frame.fieldTexelY);
  program.Set("beatClock", frame.beatClock);
}
