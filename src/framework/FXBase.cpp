#include "framework/FXBase.h"

#include "framework/ProgramCache.h"

FXBase::FXBase() : ffglqs::Effect(false) {}

FXBase::~FXBase() = default;

FFResult FXBase::Init() { return FF_SUCCESS; }

void FXBase::Clean() {}

FFResult FXBase::Render(ProcessOpenGLStruct* /*frame*/) {
  // The frame pipeline is not part of this build yet: draw nothing.
  return FF_FAIL;
}

bool FXBase::BuildProgram(ffglex::FFGLShader& program, const std::string& vertexSource,
                          const std::string& fragmentSource) {
  return program_cache::Build(program, vertexSource, "", fragmentSource);
}

void FXBase::ReleaseProgram(ffglex::FFGLShader& program) { program_cache::Release(program); }
