#pragma once
// The optional services an effect turns on, run in this order before the main
// pass: history capture, the pre-pass and the state image, with their
// programs. Each adds what the main program reads from it.
#include <optional>
#include <string>
#include <vector>

#include "framework/History.h"
#include "framework/PrePass.h"
#include "framework/ServiceFrame.h"
#include "framework/StateImage.h"
#include "gpu/LazyProgram.h"
#include "gpu/Pass.h"
#include "gpu/Stage.h"
#include "kit/ffglex/UniformValues.h"
#include "shaders/Shaders.h"

class ServicesStage : public Stage {
 public:
  // Before the effect's programs are assembled (no GL).
  void EnableHistory(int frameCount, float scale, float delaySeconds) { history.Configure(frameCount, scale, delaySeconds); }
  void EnablePre(const pre_pass::Config& config) { prePass.Configure(true, config); }
  void EnableState(float scale, int iterations) { stateImage.Configure(true, scale, iterations); }
  bool PreEnabled() const { return prePass.Enabled(); }
  bool StateEnabled() const { return stateImage.Enabled(); }

  // Builds the programs of the services that are on: the pre and state
  // programs are complete fragment programs built with `vertexShader`.
  bool Init(const ffglex::ShaderText& vertexShader, const ffglex::ShaderText& preProgramText,
            const ffglex::ShaderText& stateProgramText);
  void Release() override;

  // The GL programs that may read the motion field (for the motion decision).
  GLuint PreProgram() const { return pre.GLID(); }
  GLuint StateProgram() const { return state.GLID(); }

  // The three services, each a stage of the frame, run in this order; each
  // does nothing when its service is off. `delay` is the effect's "Delay",
  // if it has one.
  void RunHistory(const ServiceFrame& frame, std::optional<float> delay, const ffglex::FFGLScreenQuad& quad);
  void RunPre(const ServiceFrame& frame, const ffglex::FFGLScreenQuad& quad);
  void RunState(const ServiceFrame& frame, const ffglex::FFGLScreenQuad& quad);

  // What the main program reads from the services: textures and uniforms.
  void AddMainInputs(std::vector<PassInput>& inputs, ffglex::UniformValues& uniforms, double hostTime);

  // For diagnostics and tests.
  const history::History& History() const { return history; }
  const pre_pass::PrePass& Pre() const { return prePass; }
  const state_image::StateImage& State() const { return stateImage; }

 private:
  history::History history;
  pre_pass::PrePass prePass;
  state_image::StateImage stateImage;
  LazyProgram echoCopy{shaders::kEchoCopyFS};
  LazyProgram pre;
  LazyProgram state;
};
