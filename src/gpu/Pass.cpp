/*
 * Draws quads into off-screen framebuffers with their textures bound, and clears such
 * framebuffers. RunPass goes from target to program to inputs to the caller's uniforms, then draws
 * and unbinds. The observer pointer is shared by the passes of one thread and is not owned here.
 */
#include "gpu/Pass.h"

#include "kit/ffglex/DebugLabels.h"

namespace {
thread_local PassObserver* passObserver = nullptr;
}  // namespace

void SetPassObserver(PassObserver* observer) { passObserver = observer; }

PassObserver* CurrentPassObserver() { return passObserver; }

void RunPass(ffglex::FFGLShader& program, const PassTarget& target, const ffglex::FFGLScreenQuad& quad,
             const PassInput* inputs, size_t inputCount,
             const std::function<void(ffglex::FFGLShader&)>& setUniforms) {
  // A target without a framebuffer here (one could not be made in this
  // context) is left alone rather than the framebuffer 0 drawn into.
  if (target.fbo == 0) return;
  const ffglex::debug_labels::ScopedGroup group(program.Label());
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glViewport(target.x, target.y, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
  // Must come before BindPassInputs and setUniforms, because uniform calls write to the program in
  // use.
  glUseProgram(program.GetGLID());
  BindPassInputs(program, inputs, inputCount);
  if (setUniforms) setUniforms(program);
  // Called after all binding and uniforms, so a timing covers the draw and not its set-up.
  if (passObserver) passObserver->BeforePass(target);
  quad.Draw();
  if (passObserver) passObserver->AfterPass();
  UnbindPassInputs(inputs, inputCount);
  glUseProgram(0);
}

void BindPassInputs(ffglex::FFGLShader& program, const PassInput* inputs, size_t inputCount) {
  for (size_t i = 0; i < inputCount; ++i) {
    const PassInput& input = inputs[i];
    // The sampler takes the plain unit number and the bind its GL name: unit 2 sends 2 and binds
    // at GL_TEXTURE0 + 2.
    program.SetInt(input.sampler, static_cast<int>(input.unit));
    glActiveTexture(GL_TEXTURE0 + input.unit);
    glBindTexture(GL_TEXTURE_2D, input.texture);
  }
}

void UnbindPassInputs(const PassInput* inputs, size_t inputCount) {
  for (size_t i = 0; i < inputCount; ++i) {
    glActiveTexture(GL_TEXTURE0 + inputs[i].unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

void ClearTargets(std::initializer_list<const ffglex::FFGLFBO*> targets) {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  for (const ffglex::FFGLFBO* target : targets) {
    // Binding 0 would clear the default framebuffer instead.
    if (target->GetFBOHandle() == 0) continue;
    glBindFramebuffer(GL_FRAMEBUFFER, target->GetFBOHandle());
    glViewport(0, 0, static_cast<GLsizei>(target->GetWidth()), static_cast<GLsizei>(target->GetHeight()));
    glClear(GL_COLOR_BUFFER_BIT);
  }
}
