/*
 * Refines a low-resolution probability texture into a mask of up to kMaxWidth pixels across,
 * guided by the input frame. Run chains five passes over four targets of one size, each later pass
 * reading what earlier ones drew, so their order is fixed. DrawUpsampled is a separate one-pass
 * route that needs none of those targets. Programs are built on first use and targets are remade
 * when the size changes.
 */
#include "person/MaskRefinement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gpu/Pass.h"
#include "gpu/ShaderDefines.h"
#include "shaders/Shaders.h"

namespace person {

RefinedSize RefinedMaskSize(int visibleW, int visibleH) {
  // Also keeps the division below from seeing a zero visibleW.
  if (visibleW <= 0 || visibleH <= 0) return {};
  const int width = std::min(MaskRefinement::kMaxWidth, visibleW);
  // Keeps the aspect ratio: if 1920x1080 were cut to a width of 640, the height would be 640 *
  // 1080 / 1920 = 360. The product is taken in double so that it cannot overflow an int, and a
  // very flat area that rounds to 0 still gets one row.
  const long rounded = std::lround(static_cast<double>(width) * visibleH / visibleW);
  return {width, static_cast<int>(std::max(1L, rounded))};
}

// The two box shaders are each compiled twice, plain and with a define that selects a variant,
// which gives the four box passes from two sources. Each define ends in a line break so that the
// text after it starts on its own line.
MaskRefinement::MaskRefinement()
    : guidePass(shaders::kQuadVS,
                WithDefines(shaders::kPersonGuideFS, std::string("#define PERSON_GROUPS 2\n") +
                                                         shaders::kPersonFootprint + shaders::kPersonBilinear)),
      boxMoments(shaders::kQuadVS, WithDefines(shaders::kPersonBoxHFS, "#define PERSON_MOMENTS 1\n")),
      boxCoefficients(shaders::kPersonBoxVFS),
      boxRows(shaders::kPersonBoxHFS),
      boxOutput(shaders::kQuadVS, WithDefines(shaders::kPersonBoxVFS, "#define PERSON_OUTPUT 1\n")),
      upsample(shaders::kQuadVS, WithDefines(shaders::kPersonUpsampleFS, shaders::kPersonBilinear)) {}

void MaskRefinement::SetSettings(const GuidedFilterSettings& wanted) {
  settings.radius = std::clamp(wanted.radius, 1, kMaxRadius);
  // An epsilon of zero or below becomes 1e-6. Neither setting affects the target shape, so a
  // change takes effect at the next Run without remaking anything.
  settings.epsilon = std::max(wanted.epsilon, 1e-6f);
}

bool MaskRefinement::EnsureTargets(RefinedSize size) {
  // One shape stands for all four targets: they share the size, and their formats are fixed below.
  const TargetShape wanted{size.width, size.height, GL_R16F};
  const bool exist = guide.Exists() && moments.Exists() && coefficients.Exists() && mask.Exists();
  switch (shape.Check(wanted, exist)) {
    case RemakeOnChange::Step::Keep: return true;
    // A shape already recorded as failed is turned down here instead of being allocated again on
    // every frame.
    case RemakeOnChange::Step::KnownFailure: return false;
    case RemakeOnChange::Step::Make: break;
  }
  // The old targets go first, so that old and new sizes do not take up memory together.
  for (ffglex::FFGLFBO* target : {&guide, &moments, &coefficients, &mask}) target->Release();
  const auto w = static_cast<GLuint>(size.width);
  const auto h = static_cast<GLuint>(size.height);
  // The chain stops at the first target that fails; the release after it then drops those already
  // made, so no partial set remains.
  if (w > 0 && h > 0 && guide.Initialise(w, h, GL_RG32F) && moments.Initialise(w, h, GL_RGBA32F) &&
      coefficients.Initialise(w, h, GL_RG32F) && mask.Initialise(w, h, GL_R16F)) {
    shape.Made(wanted);
    return true;
  }
  for (ffglex::FFGLFBO* target : {&guide, &moments, &coefficients, &mask}) target->Release();
  shape.Failed(wanted);
  return false;
}

bool MaskRefinement::Run(GLuint probability, int tensorW, int tensorH, GLuint frameInput, float maxU, float maxV,
                         int visibleW, int visibleH, const ffglex::FFGLScreenQuad& quad) {
  // All five programs are secured before any drawing, so a failed build returns false with the
  // targets untouched. The upsampling program is left out because only DrawUpsampled uses it.
  if (!guidePass.Ensure() || !boxMoments.Ensure() || !boxCoefficients.Ensure() || !boxRows.Ensure() ||
      !boxOutput.Ensure())
    return false;
  const RefinedSize size = RefinedMaskSize(visibleW, visibleH);
  if (tensorW <= 0 || tensorH <= 0 || !EnsureTargets(size)) return false;
  const auto w = static_cast<float>(size.width);
  const auto h = static_cast<float>(size.height);
  const int radius = settings.radius;

  RunPass(guidePass.Program(), guide, quad, {{"inputTexture", 0, frameInput}, {"probability", 1, probability}},
          [&](ffglex::FFGLShader& p) {
            p.Set("maxUV", maxU, maxV);
            p.SetInt("tensorSize", tensorW, tensorH);
            p.Set("targetSize", w, h);
          });
  RunPass(boxMoments.Program(), moments, quad, {{"src", 0, guide.GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) { p.SetInt("radius", radius); });
  RunPass(boxCoefficients.Program(), coefficients, quad, {{"src", 0, moments.GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            p.SetInt("radius", radius);
            p.Set("epsilon", settings.epsilon);
          });
  // `moments` is drawn a second time here. Its first contents were used up by the coefficient
  // pass, so reusing it saves a fifth target.
  RunPass(boxRows.Program(), moments, quad, {{"src", 0, CoefficientSource()}},
          [&](ffglex::FFGLShader& p) { p.SetInt("radius", radius); });
  // Takes the guide again next to the filtered rows, so the guide target must keep its contents
  // from the first pass until here.
  RunPass(boxOutput.Program(), mask, quad,
          {{"src", 0, moments.GetTextureHandle()}, {"guide", 1, guide.GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) { p.SetInt("radius", radius); });
  return true;
}

bool MaskRefinement::DrawUpsampled(GLuint probability, int tensorW, int tensorH, const ffglex::FFGLFBO& target,
                                   const ffglex::FFGLScreenQuad& quad) {
  if (tensorW <= 0 || tensorH <= 0 || !target.Exists() || !upsample.Ensure()) return false;
  // The output size comes from the caller's target, so neither RefinedMaskSize nor the filter
  // settings play a part.
  RunPass(upsample.Program(), target, quad, {{"probability", 0, probability}}, [&](ffglex::FFGLShader& p) {
    p.SetInt("tensorSize", tensorW, tensorH);
    p.Set("targetSize", static_cast<float>(target.GetWidth()), static_cast<float>(target.GetHeight()));
  });
  return true;
}

void MaskRefinement::Release() {
  for (LazyProgram* program : {&guidePass, &boxMoments, &boxCoefficients, &boxRows, &boxOutput, &upsample})
    program->Release();
  for (ffglex::FFGLFBO* target : {&guide, &moments, &coefficients, &mask}) target->Release();
  // The remembered shape goes with the targets, so the next EnsureTargets starts afresh.
  shape.Forget();
}

}  // namespace person
