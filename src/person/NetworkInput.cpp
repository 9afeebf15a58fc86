/*
 * Averages the visible part of the frame input into a half-float texture of the tensor's size, in
 * one shader pass. Run readies the program and the target before it draws, and the shape record
 * says whether the target is kept, remade or given up on.
 */
#include "person/NetworkInput.h"

#include <string>

#include "gpu/Pass.h"
#include "gpu/ShaderDefines.h"
#include "shaders/Shaders.h"

namespace person {

NetworkInput::NetworkInput()
    : program(shaders::kQuadVS, WithDefines(shaders::kPersonInputFS,
                                            std::string("#define PERSON_GROUPS 4\n") + shaders::kPersonFootprint)) {}

bool NetworkInput::EnsureTarget(int width, int height) {
  const TargetShape wanted{width, height, GL_RGBA16F};
  switch (shape.Check(wanted, target.Exists())) {
    case RemakeOnChange::Step::Keep: return true;
    case RemakeOnChange::Step::KnownFailure: return false;
    case RemakeOnChange::Step::Make: break;
  }
  target.Release();
  if (width > 0 && height > 0 &&
      target.Initialise(static_cast<GLuint>(width), static_cast<GLuint>(height), GL_RGBA16F)) {
    shape.Made(wanted);
    return true;
  }
  // Zero and negative sizes end here too, recorded like a failed allocation, so the switch turns
  // the same size down next time.
  shape.Failed(wanted);
  return false;
}

bool NetworkInput::Run(GLuint frameInput, float maxU, float maxV, int tensorW, int tensorH,
                       const ffglex::FFGLScreenQuad& quad) {
  if (!program.Ensure() || !EnsureTarget(tensorW, tensorH)) return false;
  RunPass(program.Program(), target, quad, {{"inputTexture", 0, frameInput}}, [&](ffglex::FFGLShader& p) {
    p.Set("maxUV", maxU, maxV);
    p.Set("tensorSize", static_cast<float>(tensorW), static_cast<float>(tensorH));
  });
  return true;
}

void NetworkInput::Release() {
  program.Release();
  target.Release();
  shape.Forget();
}

}  // namespace person
