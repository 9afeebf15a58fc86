#pragma once
// The framework every effect of the family derives from: the shared
// parameters, the assembled programs, the frame pipeline and its resources.
#include <optional>
#include <string>

#include "debris/DebrisSystem.h"
#include "fields/PhysicsField.h"
#include "diagnostics/PerformanceLog.h"
#include "framework/EffectClock.h"
#include "framework/History.h"
#include "framework/PingPong.h"
#include "framework/PrePass.h"
#include "framework/RenderScale.h"
#include "framework/StateImage.h"
#include "framework/TargetPool.h"
#include "kit/ffglqs/Effect.h"

class FXBase : public ffglqs::Effect {
 public:
  FXBase();
  ~FXBase() override;

  bool OwnsMotion() const { return ownsMotion; }
  bool GenericInertia() const { return genericInertia; }
  int AutoMaterial() const { return autoMaterial; }
  bool Make3D() const { return make3D; }
  const std::string& GetPreSource() const { return preSource; }
  const std::string& GetStateSource() const { return stateSource; }
  const EffectClock& Clock() const { return clock; }
  // What the last render call did, for hosts' diagnostics and tests.
  struct FrameReport {
    double renderScale = 1.0;
    render_scale::Size scaledOutput;
    bool stabilised = false;
    bool drewOffscreen = false;
    bool blitted = false;
    bool inertiaLowPassed = false;
    bool debris = false;  // the debris composite was the frame's last draw
    bool perfLogging = false;  // the performance log measured this frame
  };
  const FrameReport& LastFrame() const { return lastFrame; }
  // Sizes and warm-up state of the per-instance targets, for diagnostics and tests.
  struct ResourceReport {
    render_scale::Size fieldSize;
    render_scale::Size stabilisedSize;
    render_scale::Size scaledTargetSize;
    int smoothedWarmup = 0;
    int stabilisedWarmup = 0;
    int physicsWarmup = 0;
    int motionWarmup = 0;
    render_scale::Size historySize;
    int historyWriteIndex = 0;
    render_scale::Size preSize;
    render_scale::Size stateSize;
    float stateDt = 0.0f;
  };
  ResourceReport Resources() const;

  // What this frame's main pass draws and reads, for an effect that runs
  // passes of its own right before it (PrepareMainPass).
  struct MainPassSetup {
    int width = 0, height = 0;                     // pixels the main pass draws
    bool offscreen = false;                        // into the pooled scaled target (8-bit), else the host's
    float resolutionX = 0.0f, resolutionY = 0.0f;  // the main program's `resolution`
    GLuint maskField = 0;                          // newest smoothed field (unit 1 of the main pass)
    GLuint physField = 0;                          // newest physics field (unit 5)
    float fieldTexelX = 0.0f, fieldTexelY = 0.0f;
    float maxU = 1.0f, maxV = 1.0f;
  };

 protected:
  // Called once by the effect constructor after it added its own parameters:
  // appends the framework parameters, sets display names, derives the flags
  // and assembles the programs. No GL call.
  void setupEffect(const std::string& effectSource, bool make3D, int autoMaterial, int scopeKind);

  // Optional services; must be called before setupEffect.
  void EnableHistory(int frameCount, float scale = 0.5f, float delaySeconds = 0.1f);
  void EnablePre(float scale = 0.5f, int pixelBudget = 1036800, int fixedWidth = 0,
                 int fixedHeight = 0);
  void EnableState(float scale = 1.0f, int iterations = 1);

  // For test effects whose main program hands on values beyond colour (the
  // tests read them from a float target); must be called before setupEffect.
  void KeepRawOutput() { rawOutput = true; }

  // How the debris composite finds its pieces (tests compare the two ways).
  void SetDebrisVisits(debris::DebrisSystem::Visits visits) { debrisSystem.SetVisits(visits); }

  // Effect hooks around the frame.
  // Off-screen passes of the effect's own, after the main target is chosen;
  // the pipeline restores the live viewport afterwards. Units 2, 7, 13 and 14
  // of the main pass are the effect's to bind in BeforeMainDraw.
  virtual void PrepareMainPass(const MainPassSetup& /*setup*/) {}
  virtual void BeforeMainDraw() {}
  // The main draw itself, with everything bound; by default one full-target quad.
  virtual void DrawMain() { quad.Draw(); }
  virtual void AfterMainDraw() {}
  virtual void AfterFields() {}
  virtual void BindExtraUniforms(GLuint /*mainProgram*/) {}
  virtual void UnbindExtraUniforms() {}

  FFResult Init() override;
  void Clean() override;
  FFResult Render(ProcessOpenGLStruct* frame) override;
  bool BuildProgram(ffglex::FFGLShader& program, const std::string& vertexSource,
                    const std::string& fragmentSource) override;
  void ReleaseProgram(ffglex::FFGLShader& program) override;
  void UpdateClock() override;

 private:
  void AddFrameworkParams(bool make3D, int scopeKind);
  // A parameter's value by name, or `fallback` when the effect lacks it.
  float ParamValue(const char* name, float fallback) const;

  // Resources.
  bool BuildFrameworkProgram(ffglex::FFGLShader& program, const char* fragmentSource);
  bool AllocateFields(int width, int height);
  bool AllocateStabilised(int width, int height);
  bool EnsureLazyProgram(ffglex::FFGLShader& program, bool& buildFailed, const char* source);

  // Frame stages.
  bool AllocateReveal();
  // History capture, pre-pass and state, in this order, before the main pass.
  void RunEffectServices(const ServiceFrame& services);
  // The performance log's per-frame steps (start of the frame, end of the frame).
  void perfBeginFrame() { performanceLog.perfBeginFrame(); }
  void perfEndFrame(int width, int height, float scale) { performanceLog.perfEndFrame(width, height, scale); }
  bool RunStabilisationStage(const FFGLTextureStruct& input, const render_scale::Size& scaled,
                             double factor, float amin, std::optional<float> revealDecay,
                             GLuint& frameInput);
  void RunMainPass(GLuint frameInput, float maxU, float maxV, const ffglex::FFGLFBO* offscreen,
                   bool inertiaLowPassed, bool revealMissing, float beatClock);

  // Setup results.
  bool ownsMotion = false;
  bool genericInertia = false;
  bool make3D = false;
  int autoMaterial = 0;

  bool brand = false;
  bool rawOutput = false;

  std::string preSource;
  std::string stateSource;

  EffectClock clock;
  FrameReport lastFrame;

  // Framework programs (shared through the program cache).
  ffglex::FFGLShader maskProgram;
  ffglex::FFGLShader blurProgram;
  ffglex::FFGLShader stabProgram;
  ffglex::FFGLShader fieldSmoothProgram;
  ffglex::FFGLShader motionProgram;
  ffglex::FFGLShader physGradProgram;
  ffglex::FFGLShader physProgram;
  ffglex::FFGLShader inertiaProgram;
  ffglex::FFGLShader revealChangeProgram;
  ffglex::FFGLShader revealProgram;
  ffglex::FFGLShader blitProgram;
  ffglex::FFGLShader echoCopyProgram;
  ffglex::FFGLShader preProgram;
  ffglex::FFGLShader stateProgram;
  bool revealBuildFailed = false;
  bool blitBuildFailed = false;

  // Field targets, 480 x field height (narrower for strips).
  render_scale::Size fieldSize;
  ffglex::FFGLFBO maskTarget;
  ffglex::FFGLFBO blurScratch;
  PingPong smoothedField;
  PingPong motionPair;
  // Whether the main, pre or state program reads motionField (set at GL
  // initialisation). The motion field is drawn only on frames on which it is
  // read (by those or the debris simulation); after a gap its history starts empty.
  bool programsReadMotion = false;
  bool motionRanLastFrame = false;

  debris::DebrisSystem debrisSystem;
  fields::PhysicsTargets physicsTargets;
  ffglex::FFGLFBO inertiaTarget;

  // Input-resolution targets.
  render_scale::Size stabilisedSize;
  PingPong stabilised;
  PingPong revealPair;
  ffglex::FFGLFBO revealChanged;  // which texels changed this frame; lives with the reveal pair
  bool stabilisationActive = false;
  bool revealActive = false;

  // Optional services of effects that turn them on.
  history::History history;
  pre_pass::PrePass prePass;
  state_image::StateImage stateImage;

  perf_log::PerformanceLog performanceLog;

  // Main pass at reduced size.
  target_pool::Slot scaledSlot;
  render_scale::Size scaledTargetSize;
};
