#pragma once
// What the person-mask tests and person_look_bench share: pictures and planes
// on the CPU (bottom row first, as GL holds them), a performer-like figure and
// its coverage, a stand-in for the network (its probability is the tensor of a
// mask picture), moving clips of the test photographs, the five-panel look
// pictures, and the person passes of one frame with a pass-by-pass timer.
// No GoogleTest here: every step reports failure by its result.
#include <GL/glew.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/Image.h"
#include "host/PictureTexture.h"
#include "gpu/Pass.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/refine/MaskRefinement.h"
#include "person/refine/NetworkInput.h"
#include "person/PersonStage.h"

namespace person_look {

using Texel = std::array<float, 4>;
using Colour = std::array<double, 4>;

// The stand-in's tensor, the landscape network's input size.
constexpr int kTensorWidth = 256, kTensorHeight = 144;

// A picture as a host hands it over: premultiplied, bottom row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<Texel> texels;
  const Texel& At(int x, int y) const { return texels[static_cast<size_t>(y) * width + x]; }
  Texel& At(int x, int y) { return texels[static_cast<size_t>(y) * width + x]; }
};

// A picture whose every texel is what `colour(x, y)` gives (y from the bottom).
Picture MakePicture(int width, int height, const std::function<Texel(int, int)>& colour);
// A picture of an 8-bit image, each channel over 255.
Picture PictureOf(const fxhost::Image& image);

// The average of the picture (each texel a constant square) over
// [x0, x1] x [y0, y1], in texels with y from the bottom.
Colour BoxAverage(const Picture& picture, double x0, double x1, double y0, double y1);

// A plane of doubles, rows in texture order: row 0 the picture's bottom at the
// refined size, its top on the tensor grid.
struct Plane {
  int width = 0, height = 0;
  std::vector<double> v;
  Plane(int w, int h) : width(w), height(h), v(static_cast<size_t>(w) * h, 0.0) {}
  double& At(int x, int y) { return v[static_cast<size_t>(y) * width + x]; }
  double At(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
};

double SmoothStep(double edge0, double edge1, double x);

// ---------------------------------------------------------------------------
// A performer-like figure.

// How much of a performer-like figure covers point (x, y) of a w x h
// picture: a head and an elliptic body, edges `soft` texels wide.
double FigureCoverage(double x, double y, int w, int h, double soft);
// The figure over a busy background: a lit wall with soft diagonal stripes,
// a dark jacket with folds, a lighter face. On the 8-bit grid, as the RGBA8
// texture a host hands over holds it.
Picture SyntheticPerformer(int w, int h);
// A mask picture (white where covered) for the network input pass to shrink
// into a stand-in probability.
Picture MaskPicture(int w, int h, const std::function<double(double, double)>& coverage);
// The stand-in's mask picture for the synthetic performer: the figure about
// a tensor texel off (8 input texels to the right, 6 low), its edges 12
// texels soft, so the stand-in's outline is the figure's, displaced and blurred.
Picture OffsetFigureMask(int w, int h);

// The masks at the refined size against the figure's true coverage.
struct SyntheticScore {
  int bilinearWrong = 0, refinedWrong = 0;     // texels on the wrong side of 0.5
  double bilinearError = 0, refinedError = 0;  // mean |mask - truth|
};
SyntheticScore ScoreAgainstTheFigure(const Plane& bilinear, const Plane& refined, int w, int h);

// ---------------------------------------------------------------------------
// Textures and the stand-in network.

// The level-0 texels of a texture as RGBA floats, bottom row first.
std::vector<Texel> ReadTexture(GLuint texture, int width, int height);
// Channel `channel` of a texture's level 0 as a plane.
Plane ReadPlane(GLuint texture, int width, int height, int channel = 0);
// The probability (r of a tensorW x tensorH texture) drawn bilinearly into
// `upsampled`, made anew at width x height, as a plane; 0 x 0 when a step fails.
Plane Upsampled(person::MaskRefinement& refinement, GLuint probability, int tensorW, int tensorH, int width,
                int height, ffglex::FFGLFBO& upsampled, const ffglex::FFGLScreenQuad& quad);

// The refined mask and the probability drawn bilinearly, both at the refined size.
struct Look {
  Plane bilinear{0, 0}, refined{0, 0};
};

// A stand-in for the network: its probability is the tensor the network's
// input passes make of `maskPicture` (white where covered). The picture goes
// through `input` too, and `refinement` follows; the look's bilinear mask is
// the stand-in probability drawn bilinearly at the refined size. False with
// the step that failed in *error.
bool RunStandIn(const Picture& picture, const Picture& maskPicture, person::NetworkInput& input,
                person::MaskRefinement& refinement, ffglex::FFGLFBO& upsampled, const ffglex::FFGLScreenQuad& quad,
                Look* look, std::string* error);

// Runs the person stage on `frame` until its network is ready (it builds a
// program per frame), then once more; the mask that last run returns (check
// stage.Ready() for whether the network got there).
GLuint RunUntilReady(person::PersonStage& stage, GLuint frame, int width, int height,
                     const ffglex::FFGLScreenQuad& quad);

// ---------------------------------------------------------------------------
// A moving clip: a 16:9 view of a photograph, panning and zooming in slowly.

struct ClipPath {
  const char* photo;                   // in tests/person/pictures
  double centreX, centreY, halfWidth;  // the first frame's view, photo texels (y from the top)
  double panX, panY, zoom;             // per frame: texels, and the view's shrinking
  double noise;                        // a camera's noise, 8-bit steps (standard deviation), new every frame
};

// At 1280 x 720 the astronaut's view moves by 1.9 pixels a frame across and
// 0.6 down, Grace Hopper's by 1.6 and 0.6; both zoom in by 0.2 % a frame.
extern const ClipPath kAstronautClip;
extern const ClipPath kHopperClip;

// Reads the photograph `name` from `folder` (tests/person/pictures holds them).
bool ReadPhoto(const std::string& folder, const char* name, fxhost::Image& photo, std::string* error);

// Frame `frame` of the clip, width x height, each pixel the photo sampled
// bilinearly at its centre, plus the noise (8-bit, opaque, bottom row first).
fxhost::Image ClipFrame(const fxhost::Image& photo, const ClipPath& path, int frame, int width, int height);

// An RGBA8 texture for frames of one size, filled again for every frame.
class FrameTexture {
 public:
  FrameTexture() = default;
  FrameTexture(const FrameTexture&) = delete;
  FrameTexture& operator=(const FrameTexture&) = delete;
  ~FrameTexture() { Release(); }
  GLuint Upload(const fxhost::Image& image);
  void Release();

 private:
  GLuint texture = 0;
};

// ---------------------------------------------------------------------------
// Pictures to look at.

struct Crop {
  int x = 0, y = 0, width = 0, height = 0;  // refined texels, y from the bottom
  int zoom = 1;
};

// Panels side by side at the refined size (or of a crop of it, enlarged),
// bottom row first: the input, the bilinear probability, the refined mask,
// and the input kept by each mask (dimmed and tinted red where the mask drops
// it). A crop reaching past the mask is cut at its edge. Written as a PNG;
// false with the reason in *error.
bool WriteLook(const std::string& path, const Picture& input, const Plane& bilinear, const Plane& refined, Crop crop,
               std::string* error);

// ---------------------------------------------------------------------------
// The person passes of one frame, timed.

// A pass observer that times every pass between glFinish calls.
class FinishingTimer : public PassObserver {
 public:
  void BeforePass(const PassTarget&) override;
  void AfterPass() override;
  std::vector<double> times;  // ms, in the order the passes came

 private:
  std::chrono::steady_clock::time_point start;
};

// The passes RunPassesWithStandIn draws, in order: the network's input passes,
// the refinement's, the plain upsampling.
std::vector<std::string> StandInPassNames();

// The person passes of one frame of `frame` (width x height, all of it
// visible) with a stand-in probability, the tensor's red: the network's input
// passes to a kTensorWidth x kTensorHeight tensor, the refinement at the
// refined size, and the plain upsampling into `upsampled` (of that size).
bool RunPassesWithStandIn(GLuint frame, int width, int height, person::NetworkInput& input,
                          person::MaskRefinement& refinement, ffglex::FFGLFBO& upsampled,
                          const ffglex::FFGLScreenQuad& quad);

}  // namespace person_look
