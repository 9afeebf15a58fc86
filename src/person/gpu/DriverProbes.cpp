/*
 * Learns from a single 1 x 1 draw whether the driver cuts off the extra bits of a float stored as
 * a half float.
 */
#include "person/gpu/DriverProbes.h"

#include "gpu/LazyProgram.h"
#include "gpu/Pass.h"
#include "kit/ffglex/FFGLFBO.h"
#include "shaders/Shaders.h"

namespace person {

bool TruncatesHalfFloatStores(const ffglex::FFGLScreenQuad& quad) {
  // Between the half floats 1 and 1 + 2^-10, nearer the upper.
  const float value = 1.0f + 0.75f / 1024.0f;
  ffglex::FFGLFBO target;
  LazyProgram probe(shaders::kPersonStoreProbeFS);
  bool truncates = false;
  if (target.Initialise(1, 1, GL_RGBA16F, "person: half-float store probe") && probe.Ensure()) {
    RunPass(probe.Program(), target, quad, {}, [&](ffglex::FFGLShader& program) { program.Set("value", value); });
    float read[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, read);
    // Half floats just above 1 are 1/1024 apart: 1 + 0.75/1024 rounds to 1 + 1/1024, above the
    // value, but truncates to 1, below it.
    truncates = read[0] < value;
  }
  probe.Release();
  target.Release();
  return truncates;
}

}  // namespace person
