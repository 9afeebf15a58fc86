// FXBase construction, GL initialisation and release, and the allocation of
// the per-instance render targets.
#include "framework/FXBase.h"

#include "fields/FieldGeometry.h"
#include "framework/Pass.h"
#include "framework/ProgramCache.h"
#include "shaders/Shaders.h"


FXBase::FXBase() : ffglqs::Effect(false) {}

FXBase::~FXBase() = default;

FXBase::ResourceReport FXBase::Resources() const {
  ResourceReport report;
  report.fieldSize = fieldSize;
  report.stabilisedSize = stabilisedSize;
  report.scaledTargetSize = scaledTargetSize;
  report.smoothedWarmup = smoothedField.warmup;
  report.stabilisedWarmup = stabilised.warmup;
  report.physicsWarmup = physicsTargets.physics.warmup;
  report.motionWarmup = motionPair.warmup;
  report.historySize = history.Size();
  report.historyWriteIndex = history.WriteIndex();
  report.preSize = prePass.Size();
  report.stateSize = stateImage.Size();
  report.stateDt = stateImage.Dt();
  return report;
}

float FXBase::ParamValue(const char* name, float fallback) const {
  const ffglqs::Param* param = FindParam(name);
  return param ? param->GetValue() : fallback;
}

void FXBase::UpdateClock() {
  clock.UpdateTime(hostTime);
  time = clock.Time();
  deltaTime = clock.DeltaTime();
  frame = clock.Frame();
}

bool FXBase::BuildProgram(ffglex::FFGLShader& program, const std::string& vertexSource,
                          const std::string& fragmentSource) {
  return program_cache::Build(program, vertexSource, "", fragmentSource);
}

void FXBase::ReleaseProgram(ffglex::FFGLShader& program) { program_cache::Release(program); }

bool FXBase::BuildFrameworkProgram(ffglex::FFGLShader& program, const char* fragmentSource) {
  return program_cache::Build(program, shaders::kQuadVS, "", fragmentSource);
}

FFResult FXBase::Init() {
  // In this order; the first failure fails the whole initialisation.
  const bool built =
      BuildFrameworkProgram(maskProgram, shaders::kMaskFS) &&
      BuildFrameworkProgram(blurProgram, shaders::kBlurFS) &&
      (!OwnsMotion() || BuildFrameworkProgram(motionProgram, shaders::kMotionFS)) &&
      (!stateImage.Enabled() || BuildProgram(stateProgram, VertexShader(), BuildFragmentProgram(stateSource))) &&
      (!prePass.Enabled() || BuildProgram(preProgram, VertexShader(), BuildFragmentProgram(preSource))) &&
      (!history.Enabled() || BuildFrameworkProgram(echoCopyProgram, shaders::kEchoCopyFS)) &&
      BuildFrameworkProgram(physGradProgram, shaders::kPhysGradFS) &&
      BuildFrameworkProgram(physProgram, shaders::kPhysFS) &&
      BuildFrameworkProgram(stabProgram, shaders::kStabFS) &&
      BuildFrameworkProgram(fieldSmoothProgram, shaders::kFieldSmoothFS) &&
      (!GenericInertia() || BuildFrameworkProgram(inertiaProgram, shaders::kInertiaFS));
  // GL reports only the uniforms a program really uses.
  auto readsMotion = [](const ffglex::FFGLShader& program) {
    return program.IsReady() && glGetUniformLocation(program.GetGLID(), "motionField") >= 0;
  };
  programsReadMotion = readsMotion(shader) || readsMotion(preProgram) || readsMotion(stateProgram);
  return built ? FF_SUCCESS : FF_FAIL;
}

void FXBase::Clean() {
  program_cache::Release(maskProgram);
  program_cache::Release(blurProgram);
  maskTarget.Release();
  blurScratch.Release();
  program_cache::Release(motionProgram);
  motionPair.Release();
  program_cache::Release(physGradProgram);
  program_cache::Release(physProgram);
  program_cache::Release(stabProgram);
  program_cache::Release(fieldSmoothProgram);
  program_cache::Release(revealChangeProgram);
  program_cache::Release(revealProgram);
  smoothedField.Release();
  stabilised.Release();
  revealPair.Release();
  revealChanged.Release();
  stabilisedSize = {};
  program_cache::Release(blitProgram);
  target_pool::Release(scaledSlot);
  scaledTargetSize = {};
  performanceLog.ReleaseGL();
  stabilisationActive = false;
  revealActive = false;
  program_cache::Release(stateProgram);
  program_cache::Release(echoCopyProgram);
  history.Release();
  stateImage.Release();
  program_cache::Release(preProgram);
  prePass.Release();
  physicsTargets.Release();
  inertiaTarget.Release();
  program_cache::Release(inertiaProgram);
  revealBuildFailed = false;
  blitBuildFailed = false;
  debrisSystem.Release();
  motionRanLastFrame = false;
  fieldSize = {};
}

bool FXBase::EnsureLazyProgram(ffglex::FFGLShader& program, bool& buildFailed, const char* source) {
  if (program.IsReady()) return true;
  if (buildFailed) return false;
  if (!BuildFrameworkProgram(program, source)) buildFailed = true;
  return !buildFailed;
}

bool FXBase::AllocateFields(int width, int height) {
  const render_scale::Size wanted{width, height};
  if (wanted == fieldSize && maskTarget.Exists() && blurScratch.Exists()) return true;

  auto fail = [this] {
    fieldSize = {};
    return false;
  };
  const auto w = static_cast<GLuint>(width);
  const auto h = static_cast<GLuint>(height);
  maskTarget.Release();
  blurScratch.Release();
  if (!maskTarget.Initialise(w, h, GL_RGBA16F) || !blurScratch.Initialise(w, h, GL_RGBA16F))
    return fail();
  if (!smoothedField.Recreate(w, h, GL_RGBA16F)) return fail();
  fieldSize = wanted;
  smoothedField.warmup = 2;

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (OwnsMotion()) {
    if (!motionPair.Recreate(w, h, GL_RGBA16F)) return fail();
    ClearTarget(motionPair.targets[0]);
    ClearTarget(motionPair.targets[1]);
    motionPair.warmup = 2;
  }
  if (GenericInertia()) {
    inertiaTarget.Release();
    if (!inertiaTarget.Initialise(w, h, GL_RGBA16F)) return fail();
  }
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  if (!physicsTargets.Allocate(w, h)) return fail();
  clock.ResetPhysicsTime();
  return true;
}

bool FXBase::AllocateReveal() {
  if (revealPair.Exists() && revealChanged.Exists()) return true;
  revealPair.warmup = 2;
  const auto w = static_cast<GLuint>(stabilisedSize.width);
  const auto h = static_cast<GLuint>(stabilisedSize.height);
  revealChanged.Release();
  if (!revealPair.Recreate(w, h, GL_RGBA8) || !revealChanged.Initialise(w, h, GL_R8)) {
    revealPair.Release();
    revealChanged.Release();
    return false;
  }
  // The trail term reads the previous element from the first frame on: start empty.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  ClearTarget(revealPair.targets[0]);
  ClearTarget(revealPair.targets[1]);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return true;
}

bool FXBase::AllocateStabilised(int width, int height) {
  const render_scale::Size wanted{width, height};
  if (wanted == stabilisedSize && stabilised.targets[0].Exists()) return stabilised.Exists();
  // The size is recorded even when creation fails, so a failure is retried
  // only through the existence check on the next frame.
  // Both elements or neither: a half-made pair is released, so the next
  // frame tries again.
  if (!stabilised.Recreate(static_cast<GLuint>(width), static_cast<GLuint>(height), GL_RGBA8))
    stabilised.Release();
  if (stabilised.Exists()) {
    // Start from transparent black rather than whatever the allocation held:
    // the warm-up frames still read the previous colour of fading pixels.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    ClearTarget(stabilised.targets[0]);
    ClearTarget(stabilised.targets[1]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }
  revealPair.Release();
  revealChanged.Release();
  stabilisedSize = wanted;
  stabilised.warmup = 2;
  revealPair.warmup = 2;
  return stabilised.Exists();
}
