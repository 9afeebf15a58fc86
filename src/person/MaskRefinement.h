#pragma once
// The person mask the effect reads: the network's probability upsampled to
// a refined size (at most 960 texels wide, the input's visible aspect) by a
// guided filter (He, Sun and Tang) whose guide is the frame input's luma, so
// the mask's edge follows the picture's outline where the network only knows
// it to within a few tensor texels. Five passes at the refined size:
//   guide:        I (luma of the input over the texel's footprint) and p (the
//                 probability, bilinear) -> guide target (RG32F)
//   box H:        row means of I, p, I I, I p             -> moments (RGBA32F)
//   box V:        window means -> a = cov(I, p) / (var(I) + epsilon),
//                 b = mean(p) - a mean(I)                 -> coefficients (RG32F)
//   box H:        row means of a, b                       -> moments
//   box V + out:  q = mean(a) I + mean(b), clamped 0..1   -> mask (R16F)
// Box windows are (2 radius + 1) texels, cut at the border; each box pass
// fetches 2 radius + 1 texels per texel. The guide is the luma, not the
// colour: four moments in one target instead of thirteen in four, and no
// 3 x 3 inverse per texel; an outline between colours of equal luma is left
// to the box-smoothed probability.
//
// Steadiness in time is not handled yet. Its place: the coefficients (a, b)
// of this frame, before their box mean (CoefficientSource), blended with the
// previous frame's there, which keeps the edge on this frame's guide.
#include <GL/glew.h>

#include "gpu/LazyProgram.h"
#include "gpu/RemakeOnChange.h"
#include "gpu/Stage.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"

namespace person {

struct RefinedSize {
  int width = 0, height = 0;
  bool operator==(const RefinedSize& other) const { return width == other.width && height == other.height; }
};

// The refined mask's size for a visible input picture: min(960, width) wide,
// the picture's aspect, at least 1 x 1 (0 x 0 for an empty picture).
RefinedSize RefinedMaskSize(int visibleW, int visibleH);

struct GuidedFilterSettings {
  int radius = 8;         // box window half-width, refined texels
  float epsilon = 1e-3f;  // regularisation of var(I): a smaller one follows weaker edges
};

class MaskRefinement : public Stage {
 public:
  static constexpr int kMaxWidth = 960;
  static constexpr int kMaxRadius = 16;

  MaskRefinement();

  // Draws the refined mask for the network's `probability` (tensorW x
  // tensorH texels read from its lower left, probability in r, row 0 the
  // picture's top) guided by `frameInput`, whose visible picture is its
  // lower-left maxU x maxV, visibleW x visibleH texels. The targets are made
  // at first need and again only when the refined size changes. False,
  // drawing nothing, when a program cannot be built or a target cannot be
  // made (a size that failed is not tried again until it changes). Leaves
  // the mask target bound with the viewport at its size.
  bool Run(GLuint probability, int tensorW, int tensorH, GLuint frameInput, float maxU, float maxV, int visibleW,
           int visibleH, const ffglex::FFGLScreenQuad& quad);

  // The probability drawn bilinearly into `target` (any size, GL
  // orientation, probability in r): the mask without refinement. False,
  // drawing nothing, when the program cannot be built.
  bool DrawUpsampled(GLuint probability, int tensorW, int tensorH, const ffglex::FFGLFBO& target,
                     const ffglex::FFGLScreenQuad& quad);

  // The refined mask in r (R16F), GL orientation: row 0 the picture's bottom.
  GLuint Mask() const { return mask.GetTextureHandle(); }
  int Width() const { return shape.Current().width; }
  int Height() const { return shape.Current().height; }
  // The guide pass's result: I in r, p in g.
  GLuint Guide() const { return guide.GetTextureHandle(); }
  // This frame's a in r and b in g, before their box mean.
  GLuint Coefficients() const { return coefficients.GetTextureHandle(); }

  // Radius clamped to 1..kMaxRadius, epsilon to at least 1e-6.
  void SetSettings(const GuidedFilterSettings& settings);
  const GuidedFilterSettings& Settings() const { return settings; }

  void Release() override;

 private:
  bool EnsureTargets(RefinedSize size);
  // The coefficients the final box mean reads (the place for smoothing in time).
  GLuint CoefficientSource() const { return coefficients.GetTextureHandle(); }

  LazyProgram guidePass;
  LazyProgram boxMoments;       // box H of I, p, I I, I p
  LazyProgram boxCoefficients;  // box V -> a, b
  LazyProgram boxRows;          // box H of a, b
  LazyProgram boxOutput;        // box V -> q
  LazyProgram upsample;
  GuidedFilterSettings settings;
  ffglex::FFGLFBO guide;         // RG32F: I, p
  ffglex::FFGLFBO moments;       // RGBA32F: row means (of I, p, I I, I p, then of a, b)
  ffglex::FFGLFBO coefficients;  // RG32F: a, b
  ffglex::FFGLFBO mask;          // R16F: q
  RemakeOnChange shape;          // the refined size (format: the mask's)
};

}  // namespace person
