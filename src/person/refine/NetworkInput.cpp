/*
 * Reduces the frame input to the refined size, then averages that reduced picture into the first
 * rows of the network's tensor. Crops, if there are any, go into the rows below it in one further
 * pass that reads the frame input itself. FootprintTaps decides how many taps each pass needs, and
 * that number picks one of several programs built from the same shader text. Programs and targets
 * are all secured before the first draw, so a false return has drawn nothing.
 */
#include "person/refine/NetworkInput.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gpu/Pass.h"
#include "gpu/ShaderDefines.h"
#include "person/plan/Limits.h"
#include "shaders/Shaders.h"

namespace person {

namespace {

// The define comes before the shared footprint code, so that PERSON_GROUPS is already set where
// that code is compiled.
ffglex::ShaderText FootprintProgram(const char* text, int taps) {
  const ffglex::ShaderText groups =
      ffglex::ShaderText::Chunk("<defines>", "#define PERSON_GROUPS " + std::to_string(taps) + "\n");
  return WithDefines(text, groups + shaders::kPersonFootprint);
}

}  // namespace

// Walks every footprint, because the number of texels touched depends on where a footprint starts
// as well as on its width. From 480 to 256 a footprint is 1.875 texels wide, but footprint 1 runs
// from 1.875 to 3.75 and touches texels 1 to 3, so 2 taps are needed. The result is always 1 to 4,
// and Run relies on that when it indexes the program arrays.
int FootprintTaps(int from, int to) {
  if (from <= 0 || to <= 0) return 1;
  // Footprint k covers [k from / to, (k + 1) from / to): it touches the
  // texels from floor(k from / to) to ceil((k + 1) from / to) - 1.
  int touched = 0;
  for (long k = 0; k < to; ++k) {
    const long first = k * from / to;
    // Adding to - 1 before the division rounds up in whole numbers, with no floating-point error
    // at exact borders.
    const long end = ((k + 1) * from + to - 1) / to;
    touched = std::max(touched, static_cast<int>(end - first));
  }
  return std::min((touched + 1) / 2, 4);
}

// Element n - 1 of each array must hold the program for n taps, as Run looks them up that way.
NetworkInput::NetworkInput()
    : reducePrograms{{shaders::kQuadVS, FootprintProgram(shaders::kPersonReduceFS, 1)},
                     {shaders::kQuadVS, FootprintProgram(shaders::kPersonReduceFS, 2)},
                     {shaders::kQuadVS, FootprintProgram(shaders::kPersonReduceFS, 3)}},
      tensorPrograms{{shaders::kQuadVS, FootprintProgram(shaders::kPersonInputFS, 1)},
                     {shaders::kQuadVS, FootprintProgram(shaders::kPersonInputFS, 2)},
                     {shaders::kQuadVS, FootprintProgram(shaders::kPersonInputFS, 3)},
                     {shaders::kQuadVS, FootprintProgram(shaders::kPersonInputFS, 4)}},
      cropPrograms{{shaders::kQuadVS, FootprintProgram(shaders::kPersonCropFS, 1)},
                   {shaders::kQuadVS, FootprintProgram(shaders::kPersonCropFS, 2)},
                   {shaders::kQuadVS, FootprintProgram(shaders::kPersonCropFS, 3)},
                   {shaders::kQuadVS, FootprintProgram(shaders::kPersonCropFS, 4)}} {}

// The old target is released before the new one is made, so after a failure there is none, and the
// record keeps the same shape from being tried again.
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
  return Run(frameInput, maxU, maxV, visibleW, visibleH, reducedW, reducedH, tensorW, tensorH, {}, quad);
}

bool NetworkInput::Run(GLuint frameInput, float maxU, float maxV, int visibleW, int visibleH, int reducedW,
                       int reducedH, int tensorW, int tensorH, const std::vector<Rect>& crops,
                       const ffglex::FFGLScreenQuad& quad) {
  const int pictures = 1 + static_cast<int>(crops.size());
  // Picture 0 takes one of the kMaxBatch places, which leaves kMaxBatch - 1 for crops.
  if (crops.size() >= static_cast<size_t>(kMaxBatch)) return false;  // the shader holds kMaxBatch crops
  // The crops in picture texels (left, top, width, height), and the taps the largest needs.
  std::vector<float> cropTexels;
  int cropTaps = 1;
  for (const Rect& crop : crops) {
    // An empty crop gets zero size but keeps its entry, so the crops after it stay matched to
    // their rows in the tensor.
    const float w = crop.Empty() ? 0.0f : crop.Width() * visibleW, h = crop.Empty() ? 0.0f : crop.Height() * visibleH;
    cropTexels.insert(cropTexels.end(), {crop.x0 * visibleW, crop.y0 * visibleH, w, h});
    if (w > 0 && h > 0)
      cropTaps = std::max({cropTaps, FootprintTaps(static_cast<int>(std::ceil(w)), tensorW),
                           FootprintTaps(static_cast<int>(std::ceil(h)), tensorH)});
  }
  // Beyond 3 x 3 taps' exact reach, 2 x 2 read as many of a footprint's
  // texels as 3 x 3 would from 8 on (half of each axis), at half the cost.
  const int reduceTaps = std::max(FootprintTaps(visibleW, reducedW), FootprintTaps(visibleH, reducedH));
  // From 3840 to 480 a footprint touches 8 texels and would ask for 4 taps, so the 2 x 2 program
  // at index 1 is taken.
  LazyProgram& reduceProgram = reducePrograms[(reduceTaps <= kMaxReduceTaps ? reduceTaps : 2) - 1];
  LazyProgram& tensorProgram =
      tensorPrograms[std::max(FootprintTaps(reducedW, tensorW), FootprintTaps(reducedH, tensorH)) - 1];
  if (!reduceProgram.Ensure() || !tensorProgram.Ensure() ||
      !EnsureTarget(reduced, reducedShape, reducedW, reducedH, GL_RGBA32F, "person: reduced picture") ||
      !EnsureTarget(tensor, tensorShape, tensorW, tensorH * pictures, GL_RGBA16F, "person: network input"))
    return false;
  // With no crops the taps stay at 1 and the program is not built. It is checked here, ahead of
  // the first pass, so that a failure cannot leave a tensor with only picture 0 drawn.
  LazyProgram& cropProgram = cropPrograms[cropTaps - 1];
  if (!crops.empty() && !cropProgram.Ensure()) return false;
  RunPass(reduceProgram.Program(), reduced, quad, {{"inputTexture", 0, frameInput}}, [&](ffglex::FFGLShader& p) {
    p.Set("maxUV", maxU, maxV);
    p.Set("targetSize", static_cast<float>(reducedW), static_cast<float>(reducedH));
  });
  // Picture 0, the whole picture, in the tensor's first rows.
  const PassTarget first{tensor.GetFBOHandle(), static_cast<GLuint>(tensorW), static_cast<GLuint>(tensorH)};
  // Must follow the reduction, whose result it reads. That picture fills its texture, hence a
  // maxUV of 1, while the passes that read the frame input need maxU and maxV.
  RunPass(tensorProgram.Program(), first, quad, {{"inputTexture", 0, reduced.GetTextureHandle()}},
          [&](ffglex::FFGLShader& p) {
            p.Set("maxUV", 1.0f, 1.0f);
            p.Set("tensorSize", static_cast<float>(tensorW), static_cast<float>(tensorH));
          });
  if (crops.empty()) return true;
  // The crops in the rows after it (the crops' uniform is indexed by the picture, 0 unused).
  cropTexels.insert(cropTexels.begin(), {0.0f, 0.0f, 0.0f, 0.0f});
  // Only ever pads: the check on the crops' count keeps the list, with its unused first entry,
  // within kMaxBatch entries.
  cropTexels.resize(kMaxBatch * 4, 0.0f);
  // Starts at row tensorH: with two crops and 144 rows each, this covers rows 144 to 431.
  const PassTarget rest{tensor.GetFBOHandle(), static_cast<GLuint>(tensorW),
                        static_cast<GLuint>(tensorH * (pictures - 1)), 0, tensorH};
  // Reading the frame input keeps a crop's detail: a quarter of a 1920 picture's width is 480
  // texels there, but only 120 in a reduced picture 480 wide.
  RunPass(cropProgram.Program(), rest, quad, {{"inputTexture", 0, frameInput}}, [&](ffglex::FFGLShader& p) {
    p.Set("maxUV", maxU, maxV);
    p.Set("tensorSize", static_cast<float>(tensorW), static_cast<float>(tensorH));
    glUniform4fv(glGetUniformLocation(p.GetGLID(), "crops"), kMaxBatch, cropTexels.data());
  });
  return true;
}

// Goes through every tap variant, whichever of them were built, and forgets both shapes so that
// the reported sizes do not outlive the textures.
void NetworkInput::Release() {
  for (LazyProgram& program : reducePrograms) program.Release();
  for (LazyProgram& program : tensorPrograms) program.Release();
  for (LazyProgram& program : cropPrograms) program.Release();
  reduced.Release();
  tensor.Release();
  reducedShape.Forget();
  tensorShape.Forget();
}

}  // namespace person
