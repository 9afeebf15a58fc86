// FXBase's render operation: the analysis fields, then the effect's main pass
// into the host framebuffer, directly or through the scaled target and blit.
#include <algorithm>
#include <optional>
#include <vector>

#include "debris/DebrisMaterials.h"
#include "diagnostics/PassTiming.h"
#include "fields/FieldGeometry.h"
#include "fields/MaskField.h"
#include "fields/MotionField.h"
#include "fields/PhysicsField.h"
#include "fields/Stabilisation.h"
#include "framework/FXBase.h"
#include "framework/Pass.h"
#include "kit/ffglex/ScopedBindings.h"
#include "shaders/Shaders.h"


namespace {

struct Viewport {
  GLint x, y, width, height;
};

Viewport ReadViewport() {
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  return {v[0], v[1], v[2], v[3]};
}

void RestoreViewport(const Viewport& v) { glViewport(v.x, v.y, v.width, v.height); }

bool UsableInput(const ProcessOpenGLStruct* frame) {
  if (!frame || frame->numInputTextures < 1 || !frame->inputTextures || !frame->inputTextures[0])
    return false;
  const FFGLTextureStruct& input = *frame->inputTextures[0];
  // A name that is no texture in this context would make every pass that reads it fail.
  return input.Handle != 0 && input.Width > 0 && input.Height > 0 && input.HardwareWidth > 0 &&
         input.HardwareHeight > 0 && glIsTexture(input.Handle);
}

}  // namespace

FFResult FXBase::Render(ProcessOpenGLStruct* frameRecord) {
  lastFrame = {};
  if (!UsableInput(frameRecord)) return FF_FAIL;
  // A framebuffer without colour to draw into (framebuffer 0 of a context
  // without a surface, say) would make every draw of the frame a GL error.
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return FF_FAIL;
  const FFGLTextureStruct& input = *frameRecord->inputTextures[0];
  const float maxU = static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth);
  const float maxV = static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight);

  // Fields at 480 x a height that follows the host viewport's aspect.
  const render_scale::Size field = fields::FieldSize(static_cast<int>(hostViewport.width),
                                                      static_cast<int>(hostViewport.height));
  if (!AllocateFields(field.width, field.height)) return FF_FAIL;

  const float maskMode = fields::MaskMode(ParamValue("Mask_Source", 0.0f), ParamValue("Scope", 1.0f));
  const float lumaKey = ParamValue("Luma_Key", 0.12f);

  const Viewport live = ReadViewport();
  if (live.width <= 0 || live.height <= 0) return FF_FAIL;
  perfBeginFrame();
  const ffglqs::Param* scaleParam = FindParam("Render_Scale");
  const double factor = render_scale::Factor(scaleParam != nullptr,
                                             scaleParam ? scaleParam->GetValue() : 0.0f,
                                             live.width, live.height);
  const render_scale::Size scaled = render_scale::ScaledOutput(live.width, live.height, factor);
  lastFrame.renderScale = factor;
  lastFrame.scaledOutput = scaled;

  // Input stabilisation and the motion reveal, with the previous frame's physics step.
  pass_timing::BeginPassTimer(pass_timing::kStab);
  const float edgeSmooth = ParamValue("Edge_Smooth", 0.8f);
  const float amin = fields::StabilisationAmin(edgeSmooth, clock.PhysicsStep());
  const float motionDecay = fields::MotionDecay(ParamValue("Motion_Decay", 0.92f), clock.PhysicsStep());
  const bool reveal = OwnsMotion() && ParamValue("Motion_Mode", 0.0f) > 0.5f && ParamValue("Motion", 1.0f) > 0.001f;
  GLuint frameInput = input.Handle;
  lastFrame.stabilised =
      RunStabilisationStage(input, scaled, factor, amin, reveal ? std::optional<float>(motionDecay) : std::nullopt, frameInput);

  // Field passes.
  pass_timing::BeginPassTimer(pass_timing::kFields);
  fields::RunMaskAndBlur(maskProgram, blurProgram, maskTarget, blurScratch, quad,
                         {frameInput, maxU, maxV, maskMode, lumaKey});
  fields::RunFieldSmoothing(fieldSmoothProgram, smoothedField, maskTarget.GetTextureHandle(), quad,
                            edgeSmooth > 0.001f ? amin : 1.0f);
  // A pass whose result no draw reads is not drawn: the motion field runs
  // when the main pass reads it or debris may run this frame.
  const float debrisAmount = ParamValue("Debris", 0.0f);
  const float materialOption = ParamValue("Material", 0.0f);
  const bool debrisWanted = debris::DebrisWanted(debrisAmount, materialOption);
  const bool motionRead = OwnsMotion() && (programsReadMotion || debrisWanted);
  if (motionRead && !motionRanLastFrame) {
    ClearTarget(motionPair.targets[0]);
    ClearTarget(motionPair.targets[1]);
    motionPair.warmup = 2;
  }
  if (motionRead)
    fields::RunMotion(motionProgram, motionPair, quad,
                      {frameInput, maxU, maxV, ParamValue("Motion_Sens", 0.6f), motionDecay});
  motionRanLastFrame = motionRead;

  // Physics with this frame's step.
  const float dt = clock.UpdatePhysicsStep(hostTime);
  const float inertia = ParamValue("Inertia", 1.0f);
  fields::RunPhysics({physGradProgram, physProgram}, physicsTargets, smoothedField.Newest().GetTextureHandle(), quad, dt,
                     inertia);
  bool inertiaLowPassed = false;
  if (render_scale::IsLargeOutput(GenericInertia(), scaled) && inertia > 0.0f && inertiaTarget.Exists()) {
    fields::RunInertia(inertiaProgram, physicsTargets.physics, inertiaTarget, quad,
                       static_cast<float>(live.height) / static_cast<float>(std::max(1, live.width)));
    inertiaLowPassed = true;
  }
  lastFrame.inertiaLowPassed = inertiaLowPassed;
  RestoreViewport(live);
  AfterFields();

  // Every pass of this frame that reads beatClock sees the same value.
  const float beatClock = clock.UpdateBeatClock(barPhase);
  ServiceFrame services;
  services.liveWidth = live.width;
  services.liveHeight = live.height;
  services.scaledWidth = scaled.width;
  services.scaledHeight = scaled.height;
  services.scaledHeightUnclamped = render_scale::ScaledSide(live.height, factor);
  services.frameInput = frameInput;
  services.maxU = maxU;
  services.maxV = maxV;
  services.maskField = smoothedField.Newest().GetTextureHandle();
  services.fieldTexelX = 1.0f / static_cast<float>(fieldSize.width);
  services.fieldTexelY = 1.0f / static_cast<float>(fieldSize.height);
  services.beatClock = beatClock;
  services.bindMotion = OwnsMotion();
  services.motionField = OwnsMotion() ? motionPair.Newest().GetTextureHandle() : 0;
  services.physField = physicsTargets.physics.Newest().GetTextureHandle();
  services.hostTime = hostTime;
  services.sendKitUniforms = [this](ffglex::FFGLShader& program) {
    SendDefaultUniforms(program);
    SendParams(program);
  };
  RunEffectServices(services);
  RestoreViewport(live);

  // The main pass: straight into the host's framebuffer, or at reduced size
  // into a pooled target that the blit enlarges.
  pass_timing::BeginPassTimer(pass_timing::kMain);
  // On a debris frame the main pass draws into the pooled effect target and
  // the debris composite is the frame's one draw into the host framebuffer.
  const ffglex::FFGLFBO* offscreen = nullptr;
  const int debrisRow = debris::MaterialRow(materialOption, AutoMaterial());
  const bool debrisFrame = debrisWanted && debrisRow >= 0 &&
                           debrisSystem.Prepare(scaled.width, scaled.height, debris::kDebrisMaterials[debrisRow].mShape);
  if (debrisFrame) {
    offscreen = debrisSystem.EffectTarget();
  } else if (factor < 0.999) {
    if (EnsureLazyProgram(blitProgram, blitBuildFailed, shaders::kBlitFS) &&
        target_pool::Acquire(scaledSlot, static_cast<GLuint>(scaled.width),
                             static_cast<GLuint>(scaled.height))) {
      scaledTargetSize = scaled;
      offscreen = target_pool::Target(scaledSlot);
    } else {
      scaledTargetSize = {};
    }
  }
  MainPassSetup setup;
  setup.width = offscreen ? static_cast<int>(offscreen->GetWidth()) : live.width;
  setup.height = offscreen ? static_cast<int>(offscreen->GetHeight()) : live.height;
  setup.offscreen = offscreen != nullptr;
  setup.resolutionX = offscreen ? static_cast<float>(setup.width) : static_cast<float>(hostViewport.width);
  setup.resolutionY = offscreen ? static_cast<float>(setup.height) : static_cast<float>(hostViewport.height);
  setup.maskField = smoothedField.Newest().GetTextureHandle();
  setup.physField = physicsTargets.physics.Newest().GetTextureHandle();
  setup.fieldTexelX = 1.0f / static_cast<float>(fieldSize.width);
  setup.fieldTexelY = 1.0f / static_cast<float>(fieldSize.height);
  setup.maxU = maxU;
  setup.maxV = maxV;
  PrepareMainPass(setup);
  RestoreViewport(live);

  // With the reveal on but no reveal field to read, the reveal is off for this frame.
  const bool revealMissing = reveal && !revealPair.Exists();
  RunMainPass(frameInput, maxU, maxV, offscreen, inertiaLowPassed, revealMissing, beatClock);
  lastFrame.drewOffscreen = offscreen != nullptr;

  pass_timing::BeginPassTimer(pass_timing::kBlit);
  if (offscreen && !debrisFrame) {
    RestoreViewport(live);
    ffglex::ScopedShaderBinding bind(blitProgram.GetGLID());
    blitProgram.SetInt("src", 0);
    ffglex::ScopedSamplerActivation unit(0);
    ffglex::Scoped2DTextureBinding texture(offscreen->GetTextureHandle());
    quad.Draw();
    lastFrame.blitted = true;
  }
  pass_timing::BeginPassTimer(pass_timing::kDebris);
  if (debrisFrame) {
    RestoreViewport(live);
    debris::DebrisFrameInputs inputs;
    inputs.field = smoothedField.Newest().GetTextureHandle();
    inputs.physics = physicsTargets.physics.Newest().GetTextureHandle();
    inputs.motion = OwnsMotion() ? motionPair.Newest().GetTextureHandle() : 0;
    inputs.dt = dt;
    inputs.amount = debrisAmount;
    inputs.inertia = inertia;
    inputs.collide = ParamValue("Collide", 1.0f);
    inputs.ground = ParamValue("Ground", 1.0f);
    inputs.viewport[0] = live.x;
    inputs.viewport[1] = live.y;
    inputs.viewport[2] = live.width;
    inputs.viewport[3] = live.height;
    debrisSystem.Run(debris::kDebrisMaterials[debrisRow], inputs, quad);
    lastFrame.debris = true;
  }
  RestoreViewport(live);
  pass_timing::EndPassTimers();
  perfEndFrame(live.width, live.height, static_cast<float>(factor));
  lastFrame.perfLogging = performanceLog.On();
  return FF_SUCCESS;
}

void FXBase::RunEffectServices(const ServiceFrame& services) {
  pass_timing::BeginPassTimer(pass_timing::kHist);
  if (history.Enabled()) {
    const ffglqs::Param* delay = FindParam("Delay");
    history.Capture(echoCopyProgram, quad, services,
                    delay ? std::optional<float>(delay->GetValue()) : std::nullopt);
  }
  pass_timing::BeginPassTimer(pass_timing::kPre);
  if (prePass.Enabled()) prePass.Run(preProgram, quad, services);
  pass_timing::BeginPassTimer(pass_timing::kState);
  if (stateImage.Enabled()) {
    const bool pre = prePass.Enabled() && prePass.HasSize();
    const render_scale::Size preSize = prePass.Size();
    stateImage.Run(stateProgram, quad, services, pre ? prePass.Texture() : 0,
                   pre ? 1.0f / static_cast<float>(preSize.width) : 0.0f,
                   pre ? 1.0f / static_cast<float>(preSize.height) : 0.0f);
  }
}

bool FXBase::RunStabilisationStage(const FFGLTextureStruct& input, const render_scale::Size& scaled,
                                   double factor, float amin, std::optional<float> revealDecay,
                                   GLuint& frameInput) {
  const bool reveal = revealDecay.has_value();
  const bool smoothing = ParamValue("Scope", 1.0f) >= 0.5f && ParamValue("Edge_Smooth", 0.8f) > 0.001f;
  if (!smoothing && !reveal) {
    stabilisationActive = false;
    revealActive = false;
    return false;
  }
  if (!stabilisationActive) {
    stabilised.warmup = 2;
    revealPair.warmup = 2;
  }
  if (reveal && !revealActive) revealPair.warmup = 2;
  stabilisationActive = true;
  revealActive = reveal;

  int width = std::max<int>(1, static_cast<int>(input.HardwareWidth));
  int height = std::max<int>(1, static_cast<int>(input.HardwareHeight));
  if (factor < 0.999) {
    width = std::min(width, scaled.width);
    height = std::min(height, scaled.height);
  }
  if (!AllocateStabilised(width, height)) return false;
  const bool revealReady =
      reveal && EnsureLazyProgram(revealChangeProgram, revealBuildFailed, shaders::kRevealChangeFS) &&
      EnsureLazyProgram(revealProgram, revealBuildFailed, shaders::kRevealFS) && AllocateReveal();

  fields::RunStabilisation(stabProgram, stabilised, input.Handle, quad, amin);
  frameInput = stabilised.Newest().GetTextureHandle();
  if (revealReady) {
    fields::RunReveal({revealChangeProgram, revealProgram}, revealPair, revealChanged, stabilised, quad,
                      fields::RevealThreshold(ParamValue("Motion_Sens", 0.6f)), *revealDecay);
  }
  return true;
}

void FXBase::RunMainPass(GLuint frameInput, float maxU, float maxV, const ffglex::FFGLFBO* offscreen,
                         bool inertiaLowPassed, bool revealMissing, float beatClock) {
  GLint previousFramebuffer = 0;
  if (offscreen) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, offscreen->GetFBOHandle());
    glViewport(0, 0, static_cast<GLsizei>(offscreen->GetWidth()),
               static_cast<GLsizei>(offscreen->GetHeight()));
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  ffglex::ScopedShaderBinding bindProgram(shader.GetGLID());
  shader.SetInt("inputTexture", 0);
  shader.Set("maxUV", maxU, maxV);
  shader.Set("fieldTexel", 1.0f / static_cast<float>(fieldSize.width),
             1.0f / static_cast<float>(fieldSize.height));
  if (offscreen)
    shader.Set("resolution", static_cast<float>(offscreen->GetWidth()),
               static_cast<float>(offscreen->GetHeight()));
  shader.Set("beatClock", beatClock);

  struct Binding {
    const char* sampler;
    GLuint unit;
    GLuint texture;
  };
  std::vector<Binding> bindings = {{"inputTexture", 0, frameInput},
                                   {"maskField", 1, smoothedField.Newest().GetTextureHandle()},
                                   {"physField", 5, physicsTargets.physics.Newest().GetTextureHandle()}};
  if (OwnsMotion()) {
    if (programsReadMotion) bindings.push_back({"motionField", 3, motionPair.Newest().GetTextureHandle()});
    if (revealPair.Exists()) bindings.push_back({"revealField", 6, revealPair.Newest().GetTextureHandle()});
  }
  if (GenericInertia()) {
    shader.Set("fxInertiaPre", inertiaLowPassed ? 1.0f : 0.0f);
    if (inertiaLowPassed) bindings.push_back({"inertiaField", 15, inertiaTarget.GetTextureHandle()});
  }
  if (prePass.Enabled() && prePass.HasSize()) {
    const render_scale::Size preSize = prePass.Size();
    bindings.push_back({"preTex", 4, prePass.Texture()});
    shader.Set("preTexel", 1.0f / static_cast<float>(preSize.width), 1.0f / static_cast<float>(preSize.height));
  }
  if (stateImage.Enabled() && stateImage.HasSize()) {
    const render_scale::Size stateSize = stateImage.Size();
    bindings.push_back({"stateTex", 8, stateImage.Texture()});
    shader.Set("stateTexel", 1.0f / static_cast<float>(stateSize.width),
               1.0f / static_cast<float>(stateSize.height));
    shader.Set("stateDt", stateImage.Dt());
  }
  if (history.Enabled() && history.HasSize()) {
    static const char* const kEchoSamplers[history::kMaxSlots] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
    const history::Binding echoes = history.ForMainPass(hostTime);
    for (int i = 0; i < history::kMaxSlots; ++i)
      bindings.push_back({kEchoSamplers[i], static_cast<GLuint>(9 + i), echoes.textures[i]});
    shader.Set("echoAge", echoes.ages[0], echoes.ages[1], echoes.ages[2], echoes.ages[3]);
    shader.SetInt("echoCount", echoes.count);
  }
  if (revealMissing) shader.Set("Motion_Mode", 0.0f);
  for (const Binding& b : bindings) {
    shader.SetInt(b.sampler, static_cast<int>(b.unit));
    glActiveTexture(GL_TEXTURE0 + b.unit);
    glBindTexture(GL_TEXTURE_2D, b.texture);
  }

  BeforeMainDraw();
  DrawMain();
  AfterMainDraw();

  for (const Binding& b : bindings) {
    glActiveTexture(GL_TEXTURE0 + b.unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  if (offscreen) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
}
