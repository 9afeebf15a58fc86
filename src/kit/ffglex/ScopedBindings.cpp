/*
 * Binds a GL object in each constructor and ends the binding in the destructor, either by
 * restoring the queried previous one or by going to 0. Scopes nest, and C++ unwinds them in
 * reverse order.
 */
#include "kit/ffglex/ScopedBindings.h"

namespace ffglex {

ScopedFBOBinding::ScopedFBOBinding(GLuint fbo, RestoreBehaviour) {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  // GL_FRAMEBUFFER sets both the drawing and the reading target, so both were saved above.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

ScopedFBOBinding::~ScopedFBOBinding() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
}

ScopedShaderBinding::ScopedShaderBinding(GLuint program) {
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  glUseProgram(program);
}

ScopedShaderBinding::~ScopedShaderBinding() { glUseProgram(static_cast<GLuint>(previous)); }

ScopedSamplerActivation::ScopedSamplerActivation(GLuint unit) {
  glActiveTexture(GL_TEXTURE0 + unit);
}

ScopedSamplerActivation::~ScopedSamplerActivation() { glActiveTexture(GL_TEXTURE0); }

Scoped2DTextureBinding::Scoped2DTextureBinding(GLuint texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
}

// Acts on whichever unit is active, so a surrounding ScopedSamplerActivation must be declared
// first and so end last.
Scoped2DTextureBinding::~Scoped2DTextureBinding() { glBindTexture(GL_TEXTURE_2D, 0); }

ScopedVAOBinding::ScopedVAOBinding(GLuint vao) { glBindVertexArray(vao); }

ScopedVAOBinding::~ScopedVAOBinding() { glBindVertexArray(0); }

}  // namespace ffglex
