/*
 * Owns the history, pre-pass and state image services together with their programs, and passes
 * each frame through those that are on. Init builds the programs after the services are
 * configured, the Run methods then fill the images, and AddMainInputs hands the results to the
 * main pass. The pre-pass has to run before the state image, which samples its texture, and both
 * before AddMainInputs, which reads their current sizes.
 */
#include "framework/ServicesStage.h"

#include "gpu/TextureUnits.h"

// Stops at the first program that fails to build and returns false, leaving later ones unbuilt.
// Services that are off cost no compilation and cannot make it fail.
bool ServicesStage::Init(const ffglex::ShaderText& vertexShader, const ffglex::ShaderText& preProgramText,
                         const ffglex::ShaderText& stateProgramText) {
  if (stateImage.Enabled()) {
    state.SetSources(vertexShader, stateProgramText);
    if (!state.Ensure()) return false;
  }
  if (prePass.Enabled()) {
    pre.SetSources(vertexShader, preProgramText);
    if (!pre.Ensure()) return false;
  }
  return !history.Enabled() || echoCopy.Ensure();
}

void ServicesStage::Release() {
  echoCopy.Release();
  pre.Release();
  state.Release();
  history.Release();
  prePass.Release();
  stateImage.Release();
}

void ServicesStage::RunHistory(const ServiceFrame& frame, std::optional<float> delay,
                               const ffglex::FFGLScreenQuad& quad) {
  if (history.Enabled()) history.Capture(echoCopy.Program(), quad, frame, delay);
}

void ServicesStage::RunPre(const ServiceFrame& frame, const ffglex::FFGLScreenQuad& quad) {
  if (prePass.Enabled()) prePass.Run(pre.Program(), quad, frame);
}

void ServicesStage::RunState(const ServiceFrame& frame, const ffglex::FFGLScreenQuad& quad) {
  if (stateImage.Enabled()) {
    // The pre-pass can be on and still have no target. Texture 0 then tells the state image to
    // leave it out, and the texel sizes avoid a division by zero.
    const bool withPre = prePass.Enabled() && prePass.HasSize();
    const render_scale::Size preSize = prePass.Size();
    stateImage.Run(state.Program(), quad, frame, withPre ? prePass.Texture() : 0,
                   withPre ? 1.0f / static_cast<float>(preSize.width) : 0.0f,
                   withPre ? 1.0f / static_cast<float>(preSize.height) : 0.0f);
  }
}

void ServicesStage::AddMainInputs(std::vector<PassInput>& inputs, ffglex::UniformValues& uniforms, double hostTime) {
  // Each block tests the size as well as the switch, so a service without an image adds neither a
  // sampler nor uniforms.
  if (prePass.Enabled() && prePass.HasSize()) {
    const render_scale::Size preSize = prePass.Size();
    inputs.push_back({"preTex", texture_units::kPre, prePass.Texture()});
    uniforms.Set("preTexel", 1.0f / static_cast<float>(preSize.width), 1.0f / static_cast<float>(preSize.height));
  }
  if (stateImage.Enabled() && stateImage.HasSize()) {
    const render_scale::Size stateSize = stateImage.Size();
    inputs.push_back({"stateTex", texture_units::kState, stateImage.Texture()});
    uniforms.Set("stateTexel", 1.0f / static_cast<float>(stateSize.width),
                 1.0f / static_cast<float>(stateSize.height));
    uniforms.Set("stateDt", stateImage.Dt());
  }
  if (history.Enabled() && history.HasSize()) {
    // The list of names and the four ages below both assume kMaxSlots is 4; change them together.
    static const char* const kEchoSamplers[history::kMaxSlots] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
    const history::Binding echoes = history.ForMainPass(hostTime);
    // All slots are bound whatever the count, which goes to the program separately as echoCount.
    for (int i = 0; i < history::kMaxSlots; ++i)
      inputs.push_back({kEchoSamplers[i], texture_units::kEcho0 + static_cast<GLuint>(i), echoes.textures[i]});
    uniforms.Set("echoAge", echoes.ages[0], echoes.ages[1], echoes.ages[2], echoes.ages[3]);
    uniforms.SetInt("echoCount", echoes.count);
  }
}
