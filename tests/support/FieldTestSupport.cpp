/*
 * Moves pixels between render targets and float vectors, and provides CPU arithmetic to compare
 * shader results with. ReadTarget and UploadTarget put back the binding they change, so they can
 * be called between passes. FloatHostTarget owns a framebuffer and its texture: Render draws a
 * frame into it, then ReadRows fetches the result. A current GL context is needed for all of
 * these.
 */
#include "FieldTestSupport.h"

#include <algorithm>
#include <cmath>

#include "InstanceHarness.h"

namespace field_test {

std::vector<RGBA> ReadTarget(const ffglex::FFGLFBO& target) {
  std::vector<RGBA> pixels(static_cast<size_t>(target.GetWidth()) * target.GetHeight());
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.GetFBOHandle());
  glReadPixels(0, 0, static_cast<GLsizei>(target.GetWidth()), static_cast<GLsizei>(target.GetHeight()),
               GL_RGBA, GL_FLOAT, pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  return pixels;
}

// The vector must hold width * height texels, since GL reads that many from it unchecked.
void UploadTarget(const ffglex::FFGLFBO& target, const std::vector<RGBA>& texels) {
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, target.GetTextureHandle());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(target.GetWidth()),
                  static_cast<GLsizei>(target.GetHeight()), GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

// Rounds by scaling the mantissa to the bits a half keeps. For 1.0 the exponent is 1 and bits is
// 11, a step of 2^-10; for 2^-15 the exponent is -14 and bits is 10, a step of 2^-24.
float ToHalf(float value) {
  if (!std::isfinite(value) || value == 0.0f) return value;
  int exponent = 0;
  const float mantissa = std::frexp(value, &exponent);  // |mantissa| in [0.5, 1)
  // Eleven significant bits for normal halves; below 2^-14 the step stays 2^-24.
  const int bits = std::max(11 + std::min(0, exponent + 13), 0);
  return static_cast<float>(std::ldexp(std::nearbyint(std::ldexp(mantissa, bits)), exponent - bits));
}

float ToUnorm8(float value) { return std::nearbyint(std::clamp(value, 0.0f, 1.0f) * 255.0f) / 255.0f; }

// The edges must differ, because their distance is the divisor. Halfway between them t is 0.5 and
// the result 0.5.
float SmoothStep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

float Luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

void SetParam(CFFGLPlugin& instance, const char* name, float value) {
  for (unsigned i = 0; i < instance.GetNumParams(); ++i)
    if (instance.GetParam(i)->GetName() == name) {
      // A failed ASSERT leaves only this function; the calling test goes on.
      ASSERT_EQ(instance.SetFloatParameter(i, value), FF_SUCCESS) << name;
      return;
    }
  FAIL() << "no parameter " << name;
}

FloatHostTarget::FloatHostTarget(int w, int h) : width(w), height(h) {
  // A value the plugin must overwrite everywhere.
  const float invalid[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
  fbo = CreateHostFramebuffer(w, h, GL_RGBA32F, GL_FLOAT, invalid, &texture);
}

FloatHostTarget::~FloatHostTarget() {
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &texture);
}

std::vector<RGBA> FloatHostTarget::ReadRows(int row0, int rows) const {
  std::vector<RGBA> pixels(static_cast<size_t>(width) * rows);
  // Unlike ReadTarget, this leaves the read binding at 0 afterwards.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glReadPixels(0, row0, width, rows, GL_RGBA, GL_FLOAT, pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return pixels;
}

FFResult FloatHostTarget::Render(CFFGLPlugin& instance, FFGLTextureStruct& input, double hostTime) {
  return ProcessFrameInto(instance, fbo, width, height, input, hostTime);
}

}  // namespace field_test
