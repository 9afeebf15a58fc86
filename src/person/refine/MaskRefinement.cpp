/*
 * Turns the network's coarse probability into the refined mask with five passes, each reading what
 * an earlier one drew. Run checks its arguments, programs and targets before the first draw, so a
 * false return leaves the mask's contents undrawn. The four box passes work on the tensor grid,
 * where a batch's pictures are stacked, and the output pass merges them at the refined size.
 * BuildNext can be called beforehand to spread the building of programs over several frames.
 * DrawUpsampled is a separate path with its own program and the caller's target.
 */
#include "person/refine/MaskRefinement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gpu/Pass.h"
#include "gpu/ShaderDefines.h"
#include "person/plan/Limits.h"
#include "shaders/Shaders.h"

namespace person {

RefinedSize RefinedMaskSize(int visibleW, int visibleH, int maxWidth) {
  if (visibleW <= 0 || visibleH <= 0) return {};
  // The mask is never wider than the picture, and a maxWidth of zero or less still gives one
  // texel.
  const int width = std::clamp(std::min(maxWidth, visibleW), 1, MaskRefinement::kMaxWidth);
  // 1920 x 1080 at width 480 gives 270 rows; a 1000 x 1 picture rounds to 0 rows, which the next
  // line raises to 1.
  const long rounded = std::lround(static_cast<double>(width) * visibleH / visibleW);
  return {width, static_cast<int>(std::max(1L, rounded))};
}

// Each box shader serves two passes: with its define it makes the moments or the coefficients,
// without it the plain means of a and b. A change to either source therefore reaches two passes.
MaskRefinement::MaskRefinement()
    : boxMoments(shaders::kQuadVS, WithDefines(shaders::kPersonBoxHFS, "#define PERSON_MOMENTS 1\n")),
      boxCoefficients(shaders::kQuadVS, WithDefines(shaders::kPersonBoxVFS, "#define PERSON_COEFFICIENTS 1\n")),
      boxRows(shaders::kPersonBoxHFS),
      boxMeans(shaders::kPersonBoxVFS),
      output(shaders::kPersonGuideFS),
      upsample(shaders::kQuadVS, WithDefines(shaders::kPersonUpsampleFS, shaders::kPersonBilinear)) {}

// The names must stay in the order of the RunPass calls in Run; an index out of range gives an
// empty string.
const char* MaskRefinement::PassName(int index) {
  static const char* const names[kPassCount] = {"box H moments", "box V a, b", "box H a, b", "box V mean a, b",
                                                "output"};
  return index >= 0 && index < kPassCount ? names[index] : "";
}

void MaskRefinement::SetSettings(const GuidedFilterSettings& wanted) {
  settings.width = std::clamp(wanted.width, 1, kMaxWidth);
  settings.radius = std::clamp(wanted.radius, 1, kMaxRadius);
  // Keeps the divisor var(I) + epsilon above zero where the guide is flat.
  settings.epsilon = std::max(wanted.epsilon, 1e-6f);
  settings.curveLow = std::clamp(wanted.curveLow, 0.0f, 0.99f);
  // Uses the low end just clamped, whose limit of 0.99 leaves room for the gap below 1. Asking for
  // 0.8 and 0.5 gives 0.8 and 0.81, so the curve's ends never meet or swap.
  settings.curveHigh = std::clamp(wanted.curveHigh, settings.curveLow + 0.01f, 1.0f);
}

// Run passes the height of the whole stack as tensorH. The grid's targets and the mask have
// separate records, so a new refined size remakes the mask alone, and a new batch size the grid
// alone.
bool MaskRefinement::EnsureTargets(int tensorW, int tensorH, RefinedSize size) {
  // The grid's targets.
  const TargetShape grid{tensorW, tensorH, GL_RGBA32F};
  // The three grid targets share one record and stand or fall together: if one is missing, all are
  // made again.
  switch (gridShape.Check(grid, moments.Exists() && coefficients.Exists() && means.Exists())) {
    case RemakeOnChange::Step::Keep: break;
    case RemakeOnChange::Step::KnownFailure: return false;
    case RemakeOnChange::Step::Make: {
      for (ffglex::FFGLFBO* target : {&moments, &coefficients, &means}) target->Release();
      const auto w = static_cast<GLuint>(tensorW);
      const auto h = static_cast<GLuint>(tensorH);
      if (tensorW > 0 && tensorH > 0 && moments.Initialise(w, h, GL_RGBA32F, "person: refinement moments") &&
          coefficients.Initialise(w, h, GL_RG32F, "person: refinement coefficients") && means.Initialise(w, h, GL_RG32F, "person: refinement means")) {
        gridShape.Made(grid);
        break;
      }
      // Some of the three may have been made before one failed; they are given back rather than
      // kept as a partial set.
      for (ffglex::FFGLFBO* target : {&moments, &coefficients, &means}) target->Release();
      // Recording the failure is what lets later calls with this shape return at KnownFailure
      // instead of allocating every frame.
      gridShape.Failed(grid);
      return false;
    }
  }
  // The mask.
  const TargetShape refined{size.width, size.height, GL_RG16F};
  switch (maskShape.Check(refined, mask.Exists())) {
    case RemakeOnChange::Step::Keep: return true;
    case RemakeOnChange::Step::KnownFailure: return false;
    case RemakeOnChange::Step::Make: break;
  }
  mask.Release();
  if (size.width > 0 && size.height > 0 &&
      mask.Initialise(static_cast<GLuint>(size.width), static_cast<GLuint>(size.height), GL_RG16F, "person: mask")) {
    maskShape.Made(refined);
    return true;
  }
  maskShape.Failed(refined);
  return false;
}

// Returns false even on the call that builds the last program, so five unbuilt programs take five
// calls and the sixth returns true. The upsampling program is not among them; DrawUpsampled builds
// it at first use.
bool MaskRefinement::BuildNext() {
  for (LazyProgram* program : {&boxMoments, &boxCoefficients, &boxRows, &boxMeans, &output}) {
    if (program->Ready()) continue;
    program->Ensure();
    return false;
  }
  return true;
}

// Leaves out the upsampling program, whose failure shows only in DrawUpsampled's result.
bool MaskRefinement::Failed() const {
  for (const LazyProgram* program : {&boxMoments, &boxCoefficients, &boxRows, &boxMeans, &output})
    if (program->Failed()) return true;
  return false;
}

bool MaskRefinement::Run(GLuint probability, GLuint tensor, int tensorW, int tensorH, GLuint reduced, int reducedW,
                         int reducedH, const ffglex::FFGLScreenQuad& quad) {
  return Run(probability, tensor, tensorW, tensorH, {Rect{0, 0, 1, 1}}, 1, -1, reduced, reducedW, reducedH, quad);
}

bool MaskRefinement::Run(GLuint probability, GLuint tensor, int tensorW, int tensorH, const std::vector<Rect>& places,
                         int croppedPictures, int discoveryPicture, GLuint reduced, int reducedW, int reducedH,
                         const ffglex::FFGLScreenQuad& quad) {
  // Builds whatever BuildNext has not reached yet, all within this call.
  if (!boxMoments.Ensure() || !boxCoefficients.Ensure() || !boxRows.Ensure() || !boxMeans.Ensure() || !output.Ensure())
    return false;
  const RefinedSize size{reducedW, reducedH};
  const int batch = static_cast<int>(places.size());
  // A negative discoveryPicture means there is none. The upper limit on the batch also keeps the
  // copies into rects below within its kMaxBatch entries.
  if (batch < 1 || batch > kMaxBatch || croppedPictures < 1 || croppedPictures > batch || discoveryPicture >= batch)
    return false;
  if (tensorW <= 0 || tensorH <= 0 || !EnsureTargets(tensorW, tensorH * batch, size)) return false;
  const int radius = settings.radius;
  // The pictures' places in the mask's uv (GL orientation: v up).
  std::vector<float> rects(kMaxBatch * 4, 0.0f);  // the shader holds kMaxBatch rects
  for (int k = 0; k < batch; ++k) {
    const Rect& r = places[static_cast<size_t>(k)];
    // Turning y over swaps the ends, so y1 gives the lower v: a crop from y 0.2 to 0.5 becomes v
    // 0.5 to 0.8.
    const float place[4] = {r.x0, 1.0f - r.y1, r.x1, 1.0f - r.y0};
    std::copy(place, place + 4, rects.begin() + 4 * k);
  }

  RunPass(boxMoments.Program(), moments, quad, {{"tensor", 0, tensor}, {"probability", 1, probability}},
          [&](ffglex::FFGLShader& p) { p.SetInt("radius", radius); });
  RunPass(boxCoefficients.Program(), coefficients, quad, {{"src", 0, moments.GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            p.SetInt("radius", radius);
            // One picture's rows, not the stack's, so that a vertical window can be cut at its own
            // picture's border. The horizontal passes need no such limit, as a row belongs to a
            // single picture.
            p.SetInt("pictureRows", tensorH);
            p.Set("epsilon", settings.epsilon);
          });
  // Draws over the moments, which is possible only because the coefficients have already been made
  // from them. From here on the target holds row means of a and b.
  RunPass(boxRows.Program(), moments, quad, {{"src", 0, coefficients.GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) { p.SetInt("radius", radius); });
  RunPass(boxMeans.Program(), means, quad, {{"src", 0, moments.GetTextureHandle()}}, [&](ffglex::FFGLShader& p) {
    p.SetInt("radius", radius);
    p.SetInt("pictureRows", tensorH);
  });
  RunPass(output.Program(), mask, quad, {{"reduced", 0, reduced}, {"coefficients", 1, means.GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            p.Set("targetSize", static_cast<float>(size.width), static_cast<float>(size.height));
            p.Set("curve", settings.curveLow, settings.curveHigh);
            p.SetInt("croppedPictures", croppedPictures);
            p.SetInt("discoveryPicture", discoveryPicture);
            p.SetInt("batch", batch);
            p.Set("fade", kCropFade);
            // Sends all kMaxBatch rects whatever the batch, with zeros after the last picture.
            // glUniform4fv acts on the program in use, so the upload belongs in this callback.
            glUniform4fv(glGetUniformLocation(p.GetGLID(), "rects"), kMaxBatch, rects.data());
          });
  return true;
}

// Needs none of the box programs or the grid's targets, so it can draw a mask where the refinement
// cannot.
bool MaskRefinement::DrawUpsampled(GLuint probability, int tensorW, int tensorH, const ffglex::FFGLFBO& target,
                                   const ffglex::FFGLScreenQuad& quad) {
  if (tensorW <= 0 || tensorH <= 0 || !target.Exists() || !upsample.Ensure()) return false;
  RunPass(upsample.Program(), target, quad, {{"probability", 0, probability}}, [&](ffglex::FFGLShader& p) {
    p.SetInt("tensorSize", tensorW, tensorH);
    p.Set("targetSize", static_cast<float>(target.GetWidth()), static_cast<float>(target.GetHeight()));
  });
  return true;
}

void MaskRefinement::Release() {
  for (LazyProgram* program : {&boxMoments, &boxCoefficients, &boxRows, &boxMeans, &output, &upsample})
    program->Release();
  for (ffglex::FFGLFBO* target : {&moments, &coefficients, &means, &mask}) target->Release();
  // The records go with the targets, so that neither describes a texture that is gone. The
  // settings are kept.
  gridShape.Forget();
  maskShape.Forget();
}

}  // namespace person
