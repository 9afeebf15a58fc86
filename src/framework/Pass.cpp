/*
 * Draws a quad with a given program and inputs into a target, or clears one, and puts the
 * framebuffer binding back afterwards; the viewport stays at the target's size, so the caller must
 * set its own before drawing elsewhere.
 */
#include "framework/Pass.h"

#include "kit/ffglex/ScopedBindings.h"

void RunPass(ffglex::FFGLShader& program, const PassTarget& target, const ffglex::FFGLScreenQuad& quad,
             const PassInput* inputs, size_t inputCount,
             const std::function<void(ffglex::FFGLShader&)>& setUniforms) {
  // A target without a framebuffer here (one could not be made in this
  // context) is left alone rather than the framebuffer 0 drawn into.
  if (target.fbo == 0) return;
  ffglex::ScopedFBOBinding bindTarget(target.fbo, ffglex::ScopedFBOBinding::RB_REVERT);
  glViewport(target.x, target.y, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
  ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
  for (size_t i = 0; i < inputCount; ++i) {
    const PassInput& input = inputs[i];
    program.SetInt(input.sampler, static_cast<int>(input.unit));
    glActiveTexture(GL_TEXTURE0 + input.unit);
    glBindTexture(GL_TEXTURE_2D, input.texture);
  }
  // The program is already bound at this point, which plain glUniform calls need.
  if (setUniforms) setUniforms(program);
  quad.Draw();
  // Unbinding keeps a texture from still being bound for sampling when a later pass draws into it.
  for (size_t i = 0; i < inputCount; ++i) {
    glActiveTexture(GL_TEXTURE0 + inputs[i].unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

void ClearTarget(const ffglex::FFGLFBO& target) {
  ffglex::ScopedFBOBinding bind(target.GetFBOHandle(), ffglex::ScopedFBOBinding::RB_REVERT);
  glViewport(0, 0, static_cast<GLsizei>(target.GetWidth()), static_cast<GLsizei>(target.GetHeight()));
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // glClear ignores the viewport but obeys the scissor test and the colour mask.
  glClear(GL_COLOR_BUFFER_BIT);
}
