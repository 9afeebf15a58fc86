// FXBase construction, GL initialisation and release (which walks the
// stages), and the field targets the analysis stages share.
#include "framework/FXBase.h"

#include "diagnostics/PassTiming.h"
#include "gpu/ProgramCache.h"


FXBase::FXBase() : ffglqs::Effect(false) {}

FXBase::~FXBase() = default;

Stage* FXBase::OwnerOf(frame_stages::Id id) {
  switch (id) {
    case frame_stages::kStabilisation: return &stabilisationStage;
    case frame_stages::kPerson: return &personStage;
    case frame_stages::kMask: return &maskStage;
    case frame_stages::kMotion: return &motionStage;
    case frame_stages::kPhysics: return &physicsStage;
    case frame_stages::kHistory:
    case frame_stages::kPrePass:
    case frame_stages::kState: return &servicesStage;
    case frame_stages::kMain: return nullptr;  // the kit's main program and the effect's own hooks
    case frame_stages::kOutput: return &outputStage;
    case frame_stages::kDebris: return &debrisStage;
    case frame_stages::kCount: break;
  }
  return nullptr;
}

void FXBase::EnterStage(frame_stages::Id id) {
  const pass_timing::Slot slot = frame_stages::kList[id].slot;
  if (slot != timingSlot) pass_timing::BeginPassTimer(slot);
  timingSlot = slot;
  stageGroups.Begin(frame_stages::kList[id].name);
  lastFrame.stages.Append(id);
}

FXBase::ResourceReport FXBase::Resources() const {
  ResourceReport report;
  report.fieldSize = maskStage.Size();
  report.stabilisedSize = stabilisationStage.Size();
  report.scaledTargetSize = outputStage.ScaledTargetSize();
  report.smoothedWarmup = maskStage.Warmup();
  report.stabilisedWarmup = stabilisationStage.Warmup();
  report.physicsWarmup = physicsStage.Warmup();
  report.motionWarmup = motionStage.Warmup();
  report.historySize = servicesStage.History().Size();
  report.historyWriteIndex = servicesStage.History().WriteIndex();
  report.preSize = servicesStage.Pre().Size();
  report.stateSize = servicesStage.State().Size();
  report.stateDt = servicesStage.State().Dt();
  return report;
}

void FXBase::UpdateClock() {
  clock.UpdateTime(hostTime);
  time = clock.Time();
  deltaTime = clock.DeltaTime();
  frame = clock.Frame();
}

bool FXBase::BuildProgram(ffglex::FFGLShader& program, const ffglex::ShaderText& vertexSource,
                          const ffglex::ShaderText& fragmentSource) {
  return program_cache::Build(program, vertexSource, "", fragmentSource);
}

void FXBase::ReleaseProgram(ffglex::FFGLShader& program) { program_cache::Release(program); }

FFResult FXBase::Init() {
  // In this order; the first failure fails the whole initialisation.
  const bool built = maskStage.Init() && motionStage.Init() &&
                     servicesStage.Init(VertexShader(), BuildFragmentProgram(preSource),
                                        BuildFragmentProgram(stateSource)) &&
                     physicsStage.Init() && stabilisationStage.Init();
  // GL reports only the uniforms a program really uses.
  auto readsMotion = [](GLuint program) {
    return program != 0 && glGetUniformLocation(program, "motionField") >= 0;
  };
  programsReadMotion = readsMotion(shader.GetGLID()) || readsMotion(servicesStage.PreProgram()) ||
                       readsMotion(servicesStage.StateProgram());
  return built ? FF_SUCCESS : FF_FAIL;
}

void FXBase::Clean() {
  // Each owner once, in the frame's order.
  Stage* released = nullptr;
  for (const frame_stages::Info& stage : frame_stages::kList) {
    Stage* owner = OwnerOf(stage.id);
    if (owner == nullptr || owner == released) continue;
    owner->Release();
    released = owner;
  }
  performanceLog.ReleaseGL();
}

bool FXBase::AllocateFields(render_scale::Size field) {
  if (maskStage.HasSize(field)) return true;
  // Every field follows the mask stage's size; a failure leaves no size, so
  // the next frame tries again.
  if (!maskStage.Allocate(field) || !motionStage.Allocate(field) || !physicsStage.Allocate(field)) {
    maskStage.ForgetSize();
    return false;
  }
  clock.ResetPhysicsTime();
  return true;
}
