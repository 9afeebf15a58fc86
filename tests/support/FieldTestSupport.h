#pragma once
// Helpers for tests that drive the analysis passes and whole instances: read
// and fill render targets, reference arithmetic of the formats, parameters by
// name.
#include <GL/glew.h>

#include <vector>

#include "GLTestSupport.h"
#include "kit/CFFGLPlugin.h"
#include "kit/ffglex/FFGLFBO.h"

namespace field_test {

// The target's pixels as floats, bottom row first.
std::vector<RGBA> ReadTarget(const ffglex::FFGLFBO& target);
// Replaces the target's pixels (bottom row first); GL converts to its format.
void UploadTarget(const ffglex::FFGLFBO& target, const std::vector<RGBA>& texels);

// The value a GL_RGBA16F texel holds after uploading `value` (round to
// nearest even). Render-target writes may truncate instead (llvmpipe does),
// so compare pass outputs with a tolerance of a half-float step.
float ToHalf(float value);
// The value a GL_RGBA8 texel holds after storing `value`.
float ToUnorm8(float value);

float SmoothStep(float edge0, float edge1, float x);
float Luma(float r, float g, float b);

// Sets the instance's parameter called `name`; a failed test when it has none.
void SetParam(CFFGLPlugin& instance, const char* name, float value);

// A float (RGBA32F) framebuffer standing in for the host's, so that outputs
// outside 0..1 and below 8-bit steps can be read.
class FloatHostTarget {
 public:
  FloatHostTarget(int width, int height);
  ~FloatHostTarget();
  FloatHostTarget(const FloatHostTarget&) = delete;
  FloatHostTarget& operator=(const FloatHostTarget&) = delete;

  int Width() const { return width; }
  int Height() const { return height; }
  // Rows [row0, row0 + rows), bottom first.
  std::vector<RGBA> ReadRows(int row0, int rows) const;
  // Binds it, sets host time and processes one frame with `input`.
  FFResult Render(CFFGLPlugin& instance, FFGLTextureStruct& input, double hostTime);

 private:
  int width, height;
  GLuint fbo = 0, texture = 0;
};

}  // namespace field_test
