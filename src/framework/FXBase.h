#pragma once
// The framework every effect of the family derives from: the shared
// parameters, the assembled programs, and the frame as a list of stages
// (docs/architecture.md): the plan decides what a frame runs, each stage owns
// its programs and targets, FramePipeline.cpp runs them in order.
#include <string>
#include <vector>

#include "debris/DebrisSystem.h"
#include "diagnostics/PerformanceLog.h"
#include "fields/FrameFields.h"
#include "fields/MaskStage.h"
#include "fields/MotionStage.h"
#include "fields/PhysicsStage.h"
#include "fields/StabilisationStage.h"
#include "person/PersonStage.h"
#include "framework/EffectClock.h"
#include "framework/FramePlan.h"
#include "framework/FrameStages.h"
#include "framework/OutputStage.h"
#include "framework/ServicesStage.h"
#include "gpu/FrameView.h"
#include "gpu/Pass.h"
#include "gpu/RenderScale.h"
#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/UniformValues.h"
#include "kit/ffglqs/Effect.h"

class FXBase : public ffglqs::Effect {
 public:
  FXBase();
  ~FXBase() override;

  bool OwnsMotion() const { return ownsMotion; }
  bool GenericInertia() const { return genericInertia; }
  int AutoMaterial() const { return autoMaterial; }
  bool Make3D() const { return make3D; }
  // The panel: a parameter is hidden only where it does nothing. "Luma_Key"
  // only under "Mask_Source" "Luma Key"; "Debris", "Collide" and "Ground"
  // only with a "Material" other than "None"; "Motion" only under
  // "Motion_Mode" "Motion"; "Motion_Sens" and "Motion_Decay" (the motion
  // field's) also where debris or the effect's own code reads the field.
  bool IsParamShown(unsigned index) const override;
  const ffglex::ShaderText& GetPreSource() const { return preSource; }
  const ffglex::ShaderText& GetStateSource() const { return stateSource; }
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
    bool person = false;       // the person mask ran (ready or warming up)
    frame_stages::Sequence stages;  // the stages the frame entered, in order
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
    bool offscreen = false;                        // into a pooled 8-bit target, else the host's framebuffer
    bool destination8Bit = false;                  // the main pass's destination stores 8-bit colour
    float resolutionX = 0.0f, resolutionY = 0.0f;  // the main program's `resolution`
    fields::FrameFields fields;                    // the frame input and the newest fields
    const ffglex::UniformValues* kitUniforms = nullptr;  // the standard and parameter uniforms
    QuietTilesRule quietTiles;                     // whether, and how, tiles may be left quiet
  };

 protected:
  // Called once by the effect constructor after it added its own parameters:
  // appends the framework parameters, sets display names, derives the flags
  // and assembles the programs. No GL call.
  // A source assembled from embedded files keeps their names and lines for
  // the compile logs (ffglex::ShaderText).
  void setupEffect(const ffglex::ShaderText& effectSource, bool make3D, int autoMaterial, int scopeKind);

  // Gathers the named parameter under a group of the host's panel.
  void SetGroup(const char* name, const char* group);

  // Optional services; must be called before setupEffect.
  void EnableHistory(int frameCount, float scale = 0.5f, float delaySeconds = 0.1f);
  void EnablePre(float scale = 0.5f, int pixelBudget = 1036800, int fixedWidth = 0,
                 int fixedHeight = 0);
  void EnableState(float scale = 1.0f, int iterations = 1);

  // For test effects whose main program hands on values beyond colour (the
  // tests read them from a float target); must be called before setupEffect.
  void KeepRawOutput() { rawOutput = true; }

  // How the debris composite finds its pieces (tests compare the two ways).
  void SetDebrisVisits(debris::DebrisSystem::Visits visits) { debrisStage.SetVisits(visits); }

  // Effect hooks around the frame.
  // Off-screen passes of the effect's own, after the main target is chosen;
  // the pipeline puts the host's target back afterwards. The effect adds the
  // main program's uniforms of its own to MainUniforms() here. Units
  // kEffectA-kEffectD (texture_units) of the main pass are the effect's to
  // bind in BeforeMainDraw.
  virtual void PrepareMainPass(const MainPassSetup& /*setup*/) {}
  virtual void BeforeMainDraw() {}
  // The main draw itself, with everything bound; by default one full-target quad.
  virtual void DrawMain() { quad.Draw(); }
  virtual void AfterMainDraw() {}
  virtual void AfterFields() {}
  // Only for effects with the brand flag (none that ship): around the main
  // draw, outside BeforeMainDraw and AfterMainDraw.
  virtual void BindExtraUniforms(GLuint /*mainProgram*/) {}
  virtual void UnbindExtraUniforms() {}
  bool Brand() const { return brand; }

  // This frame's main program uniforms: every value the main program (and
  // each build of it) gets, set once per frame and sent from here.
  ffglex::UniformValues& MainUniforms() { return mainUniforms; }
  // Where this frame's main pass draws.
  const DrawDestination& MainDestination() const { return mainDestination; }

  FFResult Init() override;
  void Clean() override;
  FFResult Render(ProcessOpenGLStruct* frame) override;
  bool BuildProgram(ffglex::FFGLShader& program, const ffglex::ShaderText& vertexSource,
                    const ffglex::ShaderText& fragmentSource) override;
  void ReleaseProgram(ffglex::FFGLShader& program) override;
  void UpdateClock() override;
  bool SetsMainUniformsItself() const override { return true; }

 private:
  void AddFrameworkParams(bool make3D, int scopeKind);
  enum class ShownWhen { Always, LumaKeyed, MaterialChosen, MotionMode, MotionFieldRead };
  void FindShowRules(const ffglex::ShaderText& effectSource);
  std::vector<ShownWhen> shownWhen;  // by index, fixed at setup
  int maskSourceIndex = -1, materialIndex = -1, motionModeIndex = -1;
  bool effectReadsMotion = false;  // the effect's code mentions the motion field

  // The object that owns a stage's GL resources (several stages may share
  // one; the main pass's belong to the kit and the effect: none).
  Stage* OwnerOf(frame_stages::Id id);
  // Starts a stage of the frame: its pass-timing slot, unless the previous
  // stage reported to the same one, and the frame's record of stages.
  void EnterStage(frame_stages::Id id);
  // Makes the field targets of the mask, motion and physics stages at `field`.
  bool AllocateFields(render_scale::Size field);
  // The main pass: the frame's uniforms and inputs, the effect's hooks, one draw.
  void RunMainPass(const frame_plan::Plan& plan, const fields::FrameFields& frameFields,
                   const ffglex::FFGLFBO* offscreen, const FrameView& view, bool inertiaLowPassed, float beatClock);

  // Setup results.
  bool ownsMotion = false;
  bool genericInertia = false;
  bool make3D = false;
  int autoMaterial = 0;

  bool brand = false;
  bool rawOutput = false;

  ffglex::ShaderText preSource;
  ffglex::ShaderText stateSource;

  EffectClock clock;
  FrameReport lastFrame;
  // Whether the main, pre or state program reads motionField (set at GL initialisation).
  bool programsReadMotion = false;

  // The stages' owners, in the frame's order (framework/FrameStages.h).
  int timingSlot = -1;  // the pass-timing slot the frame's current stage reports to
  ffglex::debug_labels::GroupSequence stageGroups;  // the current stage's debug group
  fields::StabilisationStage stabilisationStage;  // input stabilisation and the motion reveal
  person::PersonStage personStage;                // the person mask (Mask_Source Person)
  fields::MaskStage maskStage;                    // mask, blurs and smoothing
  fields::MotionStage motionStage;                // the motion field
  fields::PhysicsStage physicsStage;              // body velocity, spring, inertia low-pass
  ServicesStage servicesStage;                    // history, pre-pass, state
  // The main pass: the kit's main program (`shader`) and the effect's own resources.
  ffglex::UniformValues kitUniforms;   // the standard and parameter uniforms of this frame
  ffglex::UniformValues mainUniforms;  // everything the main program gets this frame
  DrawDestination mainDestination;
  OutputStage outputStage;          // the scaled target and the blit
  debris::DebrisSystem debrisStage;  // the debris composite, the frame's last draw on debris frames

  perf_log::PerformanceLog performanceLog;
};
