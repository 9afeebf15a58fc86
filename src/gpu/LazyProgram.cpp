/*
 * Holds shader text until Ensure builds it through the program cache. A failed build sets a flag
 * that stops further attempts, and Release or new sources clear it so the next Ensure builds
 * again.
 */
#include "gpu/LazyProgram.h"

#include <utility>

#include "gpu/ProgramCache.h"
#include "shaders/Shaders.h"

LazyProgram::LazyProgram(ffglex::ShaderText fragmentSource)
    : vertex(shaders::kQuadVS), fragment(std::move(fragmentSource)) {}

LazyProgram::LazyProgram(ffglex::ShaderText vertexSource, ffglex::ShaderText fragmentSource)
    : vertex(std::move(vertexSource)), fragment(std::move(fragmentSource)) {}

void LazyProgram::SetSources(ffglex::ShaderText vertexSource, ffglex::ShaderText fragmentSource) {
  // Comes before the texts change, or Ensure would find the old program ready and never build the
  // new one.
  Release();
  vertex = std::move(vertexSource);
  fragment = std::move(fragmentSource);
}

bool LazyProgram::Ensure() {
  if (program.IsReady()) return true;
  if (failed) return false;
  failed = !program_cache::Build(program, vertex, "", fragment);
  return !failed;
}

void LazyProgram::Release() {
  program_cache::Release(program);
  failed = false;
}
