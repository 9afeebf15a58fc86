#include "person/refine/NetworkInput.h"

#include <algorithm>
#include <string>

#include "gpu/Pass.h"
#include "gpu/ShaderDefines.h"
#include "shaders/Shaders.h"

namespace person {

namespace {

ffglex::ShaderText FootprintProgram(const char* text, int taps) {
  const ffglex::ShaderText groups =
      ffglex::ShaderText::Chunk("<defines>", "#define PERSON_GROUPS " + std::to_string(taps) + "\n");
  return WithDefines(text, groups + shaders::kPersonFootprint);
}

}  // namespace

int FootprintTaps(int from, int to) {
  if (from <= 0 || to <= 0) return 1;
  // Footprint k covers [k from / to, (k + 1) from / to): it touches the
  // texels from floor(k from / to) to ceil((k + 1) from / to) - 1.
  int touched = 0;
  for (long k = 0; k < to; ++k) {
    const long first = k * from / to;
    const long end = ((k + 1) * from + to - 1) / to;
    touched = std::max(touched, static_cast<int>(end - first));
  }
  return std::min((touched + 1) / 2, 4);
}

NetworkInput::NetworkInput()
    : reducePrograms{{shaders::kQuadVS, FootprintProgram(shaders::kPersonReduceFS, 1)},
                     {shaders::kQuadVS, FootprintProgram(shaders::kPersonReduceFS, 2)},
                     {shaders::kQuadVS, FootprintProgram(shaders::kPersonReduceFS, 3)}},
      tensorPrograms{{shaders::kQuadVS, FootprintProgram(shaders::kPersonInputFS, 1)},
                     {shaders::kQuadVS, FootprintProgram(shaders::kPersonInputFS, 2)},
                     {shaders::kQuadVS, FootprintProgram(shaders::kPersonInputFS, 3)},
                     {shaders::kQuadVS, FootprintProgram(shaders::kPersonInputFS, 4)}} {}

bool NetworkInput::EnsureTarget(ffglex::FFGLFBO& target, RemakeOnChange& shape, int width, int height, GLenum format,
                                const char* label) {
  const TargetShape wanted{width, height, format};
  switch (shape.Check(wanted, target.Exists())) {
    case RemakeOnChange::Step::Keep: return true;
    case RemakeOnChange::Step::KnownFailure: return false;
    case RemakeOnChange::Step::Make: break;
  }
  target.Release();
  if (width > 0 && height > 0 && target.Initialise(static_cast<GLuint>(width), static_cast<GLuint>(height), format, label)) {
    shape.Made(wanted);
    return true;
  }
  shape.Failed(wanted);
  return false;
}

bool NetworkInput::Run(GLuint frameInput, float maxU, float maxV, int visibleW, int visibleH, int reducedW,
                       int reducedH, int tensorW, int tensorH, const ffglex::FFGLScreenQuad& quad) {
  // Beyond 3 x 3 taps' exact reach, 2 x 2 read as many of a footprint's
  // texels as 3 x 3 would from 8 on (half of each axis), at half the cost.
  const int reduceTaps = std::max(FootprintTaps(visibleW, reducedW), FootprintTaps(visibleH, reducedH));
  LazyProgram& reduceProgram = reducePrograms[(reduceTaps <= kMaxReduceTaps ? reduceTaps : 2) - 1];
  LazyProgram& tensorProgram =
      tensorPrograms[std::max(FootprintTaps(reducedW, tensorW), FootprintTaps(reducedH, tensorH)) - 1];
  if (!reduceProgram.Ensure() || !tensorProgram.Ensure() ||
      !EnsureTarget(reduced, reducedShape, reducedW, reducedH, GL_RGBA32F, "person: reduced picture") ||
      !EnsureTarget(tensor, tensorShape, tensorW, tensorH, GL_RGBA16F, "person: network input"))
    return false;
  RunPass(reduceProgram.Program(), reduced, quad, {{"inputTexture", 0, frameInput}}, [&](ffglex::FFGLShader& p) {
    p.Set("maxUV", maxU, maxV);
    p.Set("targetSize", static_cast<float>(reducedW), static_cast<float>(reducedH));
  });
  RunPass(tensorProgram.Program(), tensor, quad, {{"inputTexture", 0, reduced.GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            p.Set("maxUV", 1.0f, 1.0f);
            p.Set("tensorSize", static_cast<float>(tensorW), static_cast<float>(tensorH));
          });
  return true;
}

void NetworkInput::Release() {
  for (LazyProgram& program : reducePrograms) program.Release();
  for (LazyProgram& program : tensorPrograms) program.Release();
  reduced.Release();
  tensor.Release();
  reducedShape.Forget();
  tensorShape.Forget();
}

}  // namespace person
