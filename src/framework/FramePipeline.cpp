// FXBase's render operation: the frame's plan, then its stages in the order
// of framework/FrameStages.h, each entered through EnterStage. Every stage
// draws into its own targets; the host's framebuffer and viewport, captured
// once, are put back after each.
#include "debris/DebrisMaterials.h"
#include "diagnostics/PassTiming.h"
#include "framework/FXBase.h"
#include "gpu/TextureUnits.h"


namespace {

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

  // What the frame draws for, read once.
  const FFGLTextureStruct& input = *frameRecord->inputTextures[0];
  FrameView view = CaptureFrameView();
  view.hostWidth = static_cast<int>(hostViewport.width);
  view.hostHeight = static_cast<int>(hostViewport.height);
  view.input = input.Handle;
  view.inputHardwareWidth = static_cast<int>(input.HardwareWidth);
  view.inputHardwareHeight = static_cast<int>(input.HardwareHeight);
  view.inputWidth = static_cast<int>(input.Width);
  view.inputHeight = static_cast<int>(input.Height);
  view.maxU = static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth);
  view.maxV = static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight);
  view.hostTime = hostTime;
  view.barPhase = barPhase;

  // What the frame runs.
  frame_plan::EffectTraits traits;
  traits.ownsMotion = ownsMotion;
  traits.genericInertia = genericInertia;
  traits.programsReadMotion = programsReadMotion;
  traits.autoMaterial = autoMaterial;
  traits.validOutput = !rawOutput;
  frame_plan::FrameSizes sizes;
  sizes.hostWidth = view.hostWidth;
  sizes.hostHeight = view.hostHeight;
  sizes.liveWidth = view.Live().width;
  sizes.liveHeight = view.Live().height;
  sizes.inputHardwareWidth = view.inputHardwareWidth;
  sizes.inputHardwareHeight = view.inputHardwareHeight;
  // Every parameter is read once: the plan and every program's uniforms take
  // this frame's values from here.
  kitUniforms.Clear();
  SendDefaultUniforms(kitUniforms);
  SendParams(kitUniforms);
  const frame_plan::Plan plan =
      frame_plan::PlanFrame(frame_plan::ReadSettings(kitUniforms), traits, sizes, clock.PhysicsStep());

  const bool fieldsReady = AllocateFields(plan.field);
  view.RestoreHostTarget();
  if (!fieldsReady || !plan.drawable) return FF_FAIL;
  performanceLog.perfBeginFrame();
  lastFrame.renderScale = plan.renderScale;
  lastFrame.scaledOutput = plan.scaled;

  // Stabilisation and the reveal, with the previous frame's physics step.
  timingSlot = -1;
  EnterStage(frame_stages::kStabilisation);
  fields::FrameFields frameFields;
  frameFields.frameInput = stabilisationStage.Run(plan.stabilisation, view.input, quad);
  frameFields.maxU = view.maxU;
  frameFields.maxV = view.maxV;
  const bool stabilisedInput = frameFields.frameInput != view.input;
  frameFields.frameInputWidth = stabilisedInput ? plan.stabilisation.size.width : view.inputHardwareWidth;
  frameFields.frameInputHeight = stabilisedInput ? plan.stabilisation.size.height : view.inputHardwareHeight;
  lastFrame.stabilised = stabilisationStage.Ran();
  view.RestoreHostTarget();

  // The person mask, from the host's picture as it came.
  if (plan.person) {
    EnterStage(frame_stages::kPerson);
    frameFields.personMask = personStage.Run(view.input, view.maxU, view.maxV, view.inputWidth, view.inputHeight, quad);
    frameFields.personMaskWidth = personStage.MaskWidth();
    frameFields.personMaskHeight = personStage.MaskHeight();
    // The mask jumps from empty to the performer: no fading in over the smoothing.
    if (personStage.NewlyReady()) maskStage.RestartSmoothing();
    lastFrame.person = true;
    view.RestoreHostTarget();
  }

  // The fields.
  EnterStage(frame_stages::kMask);
  maskStage.Run(plan.mask, frameFields.frameInput, view.maxU, view.maxV, frameFields.personMask, quad);
  EnterStage(frame_stages::kMotion);
  motionStage.Run(plan.motion, frameFields.frameInput, view.maxU, view.maxV, quad);
  EnterStage(frame_stages::kPhysics);
  fields::PhysicsPlan physics = plan.physics;
  physics.dt = clock.UpdatePhysicsStep(view.hostTime);
  const bool inertiaLowPassed = physicsStage.Run(physics, maskStage.SmoothedField(), quad);
  lastFrame.inertiaLowPassed = inertiaLowPassed;
  view.RestoreHostTarget();
  AfterFields();
  frameFields.maskField = maskStage.SmoothedField();
  frameFields.motionField = motionStage.Field();
  frameFields.physField = physicsStage.Field();
  frameFields.fieldTexelX = maskStage.TexelX();
  frameFields.fieldTexelY = maskStage.TexelY();

  // Every pass of this frame that reads beatClock sees the same value.
  const float beatClock = clock.UpdateBeatClock(view.barPhase);

  // The services.
  ServiceFrame services;
  services.fields = frameFields;
  services.liveWidth = view.Live().width;
  services.liveHeight = view.Live().height;
  services.scaledWidth = plan.scaled.width;
  services.scaledHeight = plan.scaled.height;
  services.scaledHeightUnclamped = plan.scaledHeightUnclamped;
  services.beatClock = beatClock;
  services.hostTime = view.hostTime;
  services.kitUniforms = &kitUniforms;
  EnterStage(frame_stages::kHistory);
  servicesStage.RunHistory(services, plan.historyDelay, quad);
  EnterStage(frame_stages::kPrePass);
  servicesStage.RunPre(services, quad);
  EnterStage(frame_stages::kState);
  servicesStage.RunState(services, quad);
  view.RestoreHostTarget();

  // The main pass: straight into the host's framebuffer, or into a pooled
  // target: the debris effect target on a debris frame (the composite is then
  // the frame's one draw into the host's framebuffer), else below full scale
  // the scaled target that the blit enlarges.
  EnterStage(frame_stages::kMain);
  const bool debrisFrame = plan.debrisRow >= 0 &&
                           debrisStage.Prepare(plan.scaled.width, plan.scaled.height,
                                               debris::kDebrisMaterials[plan.debrisRow].mShape);
  const ffglex::FFGLFBO* offscreen = nullptr;
  if (debrisFrame)
    offscreen = debrisStage.EffectTarget();
  else if (plan.scaledOutput)
    offscreen = outputStage.Acquire(plan.scaled);
  view.RestoreHostTarget();
  RunMainPass(plan, frameFields, offscreen, view, inertiaLowPassed, beatClock);
  lastFrame.drewOffscreen = offscreen != nullptr;

  // The output.
  EnterStage(frame_stages::kOutput);
  if (offscreen && !debrisFrame) {
    outputStage.Blit(view, quad);
    lastFrame.blitted = true;
  }

  // Debris.
  EnterStage(frame_stages::kDebris);
  if (debrisFrame) {
    debris::DebrisFrameInputs inputs;
    inputs.field = frameFields.maskField;
    inputs.physics = frameFields.physField;
    inputs.motion = frameFields.motionField;
    inputs.dt = physics.dt;
    inputs.amount = plan.debrisAmount;
    inputs.inertia = plan.physics.inertia;
    inputs.collide = plan.collide;
    inputs.ground = plan.ground;
    inputs.destination = view.host;
    inputs.destination8Bit = view.host8Bit;
    debrisStage.Run(debris::kDebrisMaterials[plan.debrisRow], inputs, quad);
    lastFrame.debris = true;
  }
  view.RestoreHostTarget();
  stageGroups.End();
  pass_timing::EndPassTimers();
  performanceLog.perfEndFrame(view.Live().width, view.Live().height, static_cast<float>(plan.renderScale));
  lastFrame.perfLogging = performanceLog.On();
  return FF_SUCCESS;
}

void FXBase::RunMainPass(const frame_plan::Plan& plan, const fields::FrameFields& frameFields,
                         const ffglex::FFGLFBO* offscreen, const FrameView& view, bool inertiaLowPassed,
                         float beatClock) {
  // Where it draws.
  mainDestination = view.host;
  if (offscreen) {
    mainDestination.drawFramebuffer = offscreen->GetFBOHandle();
    mainDestination.viewport = {0, 0, static_cast<GLint>(offscreen->GetWidth()),
                                static_cast<GLint>(offscreen->GetHeight())};
  }

  // Every uniform and input of the main program, set once.
  mainUniforms = kitUniforms;
  std::vector<PassInput> inputs = {{"inputTexture", texture_units::kInput, frameFields.frameInput},
                                   {"maskField", texture_units::kMaskField, frameFields.maskField},
                                   {"physField", texture_units::kPhysField, frameFields.physField}};
  mainUniforms.Set("maxUV", frameFields.maxU, frameFields.maxV);
  mainUniforms.Set("fieldTexel", frameFields.fieldTexelX, frameFields.fieldTexelY);
  if (offscreen)
    mainUniforms.Set("resolution", static_cast<float>(offscreen->GetWidth()),
                     static_cast<float>(offscreen->GetHeight()));
  mainUniforms.Set("beatClock", beatClock);
  const GLuint revealField = stabilisationStage.RevealField();
  if (ownsMotion) {
    if (programsReadMotion) inputs.push_back({"motionField", texture_units::kMotionField, frameFields.motionField});
    if (revealField) inputs.push_back({"revealField", texture_units::kRevealField, revealField});
  }
  if (frameFields.personMask) inputs.push_back({"personMask", texture_units::kPersonMask, frameFields.personMask});
  if (genericInertia) {
    mainUniforms.Set("fxInertiaPre", inertiaLowPassed ? 1.0f : 0.0f);
    if (inertiaLowPassed)
      inputs.push_back({"inertiaField", texture_units::kInertiaField, physicsStage.InertiaField()});
  }
  servicesStage.AddMainInputs(inputs, mainUniforms, view.hostTime);
  // With the reveal on but no reveal field to read, the reveal is off for this frame.
  if (plan.reveal && revealField == 0) mainUniforms.Set("Motion_Mode", 0.0f);
  for (const PassInput& input : inputs) mainUniforms.SetInt(input.sampler, static_cast<int>(input.unit));

  // The effect's own passes, and its uniforms.
  MainPassSetup setup;
  setup.width = mainDestination.viewport.width;
  setup.height = mainDestination.viewport.height;
  setup.offscreen = offscreen != nullptr;
  setup.destination8Bit = offscreen != nullptr || view.host8Bit;
  setup.resolutionX = offscreen ? static_cast<float>(setup.width) : static_cast<float>(view.hostWidth);
  setup.resolutionY = offscreen ? static_cast<float>(setup.height) : static_cast<float>(view.hostHeight);
  setup.fields = frameFields;
  setup.kitUniforms = &kitUniforms;
  setup.quietTiles = plan.quietTiles;
  PrepareMainPass(setup);

  // The draw.
  mainDestination.Bind();
  if (offscreen) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glUseProgram(shader.GetGLID());
  mainUniforms.Apply(shader);
  for (const PassInput& input : inputs) {
    glActiveTexture(GL_TEXTURE0 + input.unit);
    glBindTexture(GL_TEXTURE_2D, input.texture);
  }
  if (brand) BindExtraUniforms(shader.GetGLID());
  BeforeMainDraw();
  const ffglex::debug_labels::ScopedGroup group("main pass: " + shader.Label());
  DrawMain();
  AfterMainDraw();
  if (brand) UnbindExtraUniforms();
  for (const PassInput& input : inputs) {
    glActiveTexture(GL_TEXTURE0 + input.unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  view.RestoreHostTarget();
}
