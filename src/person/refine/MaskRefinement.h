#pragma once
// The person mask the effect reads: the network's probability upsampled to
// a refined size (at most 960 texels wide, 480 by default, the input's
// visible aspect) by a guided filter (He, Sun and Tang) whose guide is the
// frame input's luma, so the mask's edge follows the picture's outline where
// the network only knows it to within a few tensor texels. The filter runs
// in the subsampled form of He and Sun: its statistics on the network's
// tensor grid, whose guide is the network's input (the picture averaged over
// each tensor texel's footprint), and only the last pass at the refined
// size, whose guide is the reduced picture (NetworkInput: the picture
// averaged over each refined texel's footprint).
//   box H:    row means of I, p, I I, I p on the grid        -> moments (RGBA32F)
//   box V:    window means -> a = cov(I, p) / (var(I) + epsilon),
//             b = mean(p) - a mean(I)                        -> coefficients (RG32F)
//   box H:    row means of a, b                              -> moments
//   box V:    window means of a, b                           -> means (RG32F)
//   output:   q = mean a I + mean b at the refined size, mean a and mean b
//             read bilinearly, I the reduced picture's luma; clamped to
//             0..1, then a contrast curve (smoothstep)       -> mask (R16F)
// Box windows are (2 radius + 1) tensor texels, cut at the border. Every
// pass costs a fixed amount per texel whatever the input's size: the grid
// passes 2 radius + 1 fetches (two each for the moments), the output one of
// the reduced picture and one filtered read of the means. That read takes
// the texture's bilinear filter: where a GPU's filter weights have 8 bits,
// q moves by at most 1/512 of the step between neighbouring means. The
// moments are taken about 0.5 and kept in 32-bit floats (var(I) =
// mean(I I) - mean(I)^2 cancels), and so are a and b, which reach several
// units where the guide is nearly flat (q = a I + b cancels).
// The guide is the luma, not the colour: four moments in one target instead
// of thirteen in four, and no 3 x 3 inverse per texel; an outline between
// colours of equal luma is left to the box-smoothed probability. The curve
// steepens what the box means leave soft around the outline (a faint glow
// where the probability spills past it) without moving its 0.5 line.
// Nothing is smoothed in time here: a still picture gives the same mask
// every frame, and on a panning, zooming clip the mask away from the
// outline changes by well under 1/255 a frame (tests/gl/PersonRefineTest:
// PersonStageInTime); the mask stage smooths its field in time after this.
#include <GL/glew.h>

#include <vector>

#include "gpu/LazyProgram.h"
#include "gpu/RemakeOnChange.h"
#include "gpu/Stage.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/track/Tracker.h"

namespace person {

struct RefinedSize {
  int width = 0, height = 0;
  bool operator==(const RefinedSize& other) const { return width == other.width && height == other.height; }
};

// The defaults: 480 wide, as the reduction and the output cost in
// proportion to the refined texels; radius 2 (windows 5 tensor texels
// wide, 37.5 picture texels at 1920 x 1080) reaches an outline the network
// misses by a tensor texel or two; epsilon 1e-3 follows edges of a few
// grey levels (a standard deviation of 0.03 in the window) and leaves
// finer texture to the probability; the curve narrows the soft band around
// the 0.5 line to less than half its width.
struct GuidedFilterSettings {
  int width = 480;        // the refined mask's largest width, texels
  int radius = 2;         // box window half-width, tensor texels
  float epsilon = 1e-3f;  // regularisation of var(I): a smaller one follows weaker edges
  // The contrast curve: smoothstep from curveLow to curveHigh of the filter's output.
  float curveLow = 0.25f, curveHigh = 0.75f;
};

// The refined mask's size for a visible input picture: min(maxWidth, width)
// wide, the picture's aspect, at least 1 x 1 (0 x 0 for an empty picture).
RefinedSize RefinedMaskSize(int visibleW, int visibleH, int maxWidth = GuidedFilterSettings{}.width);

class MaskRefinement : public Stage {
 public:
  static constexpr int kMaxWidth = 960;
  static constexpr int kMaxRadius = 8;
  static constexpr int kPassCount = 5;

  MaskRefinement();

  // Draws the refined mask for the network's `probability` (r) and its input
  // `tensor` (colour in rgb), both tensorW x tensorH texels with row 0 the
  // picture's top, guided by `reduced`, the picture reduced to the refined
  // size, reducedW x reducedH (GL orientation; NetworkInput::Reduced). The
  // targets are made at first need and again only when the tensor's or the
  // refined size changes. False, drawing nothing, when a program cannot be
  // built or a target cannot be made (a size that failed is not tried again
  // until it changes). Leaves the mask target bound with the viewport at its
  // size.
  // Builds the next of the refinement's programs that is not built yet (at
  // most one a call, so a host's frame never waits for them all); true once
  // all are built, false too when one fails (Failed() then says so).
  bool BuildNext();
  bool Failed() const;

  bool Run(GLuint probability, GLuint tensor, int tensorW, int tensorH, GLuint reduced, int reducedW, int reducedH,
           const ffglex::FFGLScreenQuad& quad);
  // The same for a batch (the probability and the tensor hold
  // `places.size()` pictures one above the other, tensorH rows each):
  // picture 0 the whole picture, pictures 1 .. croppedPictures - 1 crops
  // merged into it (their places in the picture, normalised, y down),
  // and when discoveryPicture >= 0 that picture's estimate in the mask's g
  // instead (for the tracker; not shown).
  bool Run(GLuint probability, GLuint tensor, int tensorW, int tensorH, const std::vector<Rect>& places,
           int croppedPictures, int discoveryPicture, GLuint reduced, int reducedW, int reducedH,
           const ffglex::FFGLScreenQuad& quad);
  // The refined size (the reduced picture's) for a visible picture of visibleW x visibleH.
  RefinedSize SizeFor(int visibleW, int visibleH) const { return RefinedMaskSize(visibleW, visibleH, settings.width); }

  // The probability drawn bilinearly into `target` (any size, GL
  // orientation, probability in r): the mask without refinement. False,
  // drawing nothing, when the program cannot be built.
  bool DrawUpsampled(GLuint probability, int tensorW, int tensorH, const ffglex::FFGLFBO& target,
                     const ffglex::FFGLScreenQuad& quad);

  // The refined mask in r (RG16F; g the discovery tile's estimate), GL orientation: row 0 the picture's bottom.
  GLuint Mask() const { return mask.GetTextureHandle(); }
  int Width() const { return maskShape.Current().width; }
  int Height() const { return maskShape.Current().height; }
  // The share of a crop's half-size over which it fades into the whole picture's estimate at its edge.
  static constexpr float kCropFade = 0.15f;
  // On the tensor grid (row 0 the picture's top): this frame's a in r and b
  // in g, and their window means.
  GLuint Coefficients() const { return coefficients.GetTextureHandle(); }
  GLuint MeanCoefficients() const { return means.GetTextureHandle(); }
  // The name of Run's pass `index` (0 .. kPassCount - 1), in the order Run draws them.
  static const char* PassName(int index);

  // Width clamped to 1..kMaxWidth, radius to 1..kMaxRadius, epsilon to at
  // least 1e-6, the curve's ends to 0..1 at least 0.01 apart.
  void SetSettings(const GuidedFilterSettings& settings);
  const GuidedFilterSettings& Settings() const { return settings; }

  void Release() override;

 private:
  bool EnsureTargets(int tensorW, int tensorH, RefinedSize size);

  LazyProgram boxMoments;       // box H of I, p, I I, I p
  LazyProgram boxCoefficients;  // box V -> a, b
  LazyProgram boxRows;          // box H of a, b
  LazyProgram boxMeans;         // box V -> mean a, mean b
  LazyProgram output;           // q at the refined size
  LazyProgram upsample;
  GuidedFilterSettings settings;
  ffglex::FFGLFBO moments;       // RGBA32F, tensor grid: row means (of I, p, I I, I p, then of a, b)
  ffglex::FFGLFBO coefficients;  // RG32F, tensor grid: a, b
  ffglex::FFGLFBO means;         // RG32F, tensor grid: mean a, mean b
  ffglex::FFGLFBO mask;          // RG16F, refined size: q, and the discovery tile's estimate
  RemakeOnChange gridShape;      // the tensor's size (format: the moments')
  RemakeOnChange maskShape;      // the refined size (format: the mask's)
};

}  // namespace person
