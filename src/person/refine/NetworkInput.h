#pragma once
// The person network's input tensor, made from the frame input in two
// passes that read the frame input once:
//   reduce:  the visible picture reduced to the refined mask's size (480 x
//            270 for a 16:9 picture), each texel the picture's colour
//            (premultiplied, as it stands: the picture over black) averaged
//            over the texel's footprint, in GL orientation, in 32-bit floats.
//            The mask refinement reads it as its guide at the refined size.
//   tensor:  the reduced picture stretched over tensorW x tensorH texels,
//            each its average over the texel's footprint, with the picture's
//            top row in the tensor's row 0 (the order the network reads).
// Each average costs a fixed number of bilinear taps per texel whatever the
// input's size (shaders/person_footprint.glsl): n x n taps average a
// footprint exactly while it touches at most 2 n texels per axis, and each
// pass takes the fewest that do. The reduction takes at most 3 x 3, exact up
// to 6 input texels per axis (inputs up to 5 times the reduced size, 2400
// wide at 480); beyond that it takes 2 x 2 (at 8 texels and more, 3 x 3
// would read no more of them), each sampling a run at its centre of mass:
// half the rows and columns of a 3840 x 2160 input. The tensor takes up to
// 4 x 4 (8 reduced texels per axis). So the tensor is the box average of
// the reduced picture, and of the picture itself wherever tensor footprints
// cover whole reduced texels (a picture no larger than the reduced size is
// its own reduced picture); fine detail does not alias and a slowly moving
// picture gives a steady tensor.
#include <GL/glew.h>

#include <vector>

#include "gpu/LazyProgram.h"
#include "gpu/RemakeOnChange.h"
#include "gpu/Stage.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"
#include "person/track/Tracker.h"

namespace person {

// The bilinear taps per axis (1 to 4) that average every footprint of a
// `from`-texel axis stretched over `to` texels exactly: a footprint touching
// n texels needs n / 2, rounded up (4 when a footprint touches more than 8:
// then the average is close, not exact).
int FootprintTaps(int from, int to);

class NetworkInput : public Stage {
 public:
  NetworkInput();

  // Draws the reduced picture (reducedW x reducedH, RGBA32F) and the tensor
  // (tensorW x tensorH, RGBA16F) into this object's targets (made at first
  // need and again only when a size changes) from `frameInput`, whose
  // visible picture is its lower-left maxU x maxV, visibleW x visibleH
  // texels. The programs for the sizes' taps are built at their first need.
  // False, drawing nothing, when a program cannot be built or a target
  // cannot be made (a size that failed is not tried again until it changes).
  // Leaves the tensor bound with the viewport at its size, like every pass.
  bool Run(GLuint frameInput, float maxU, float maxV, int visibleW, int visibleH, int reducedW, int reducedH,
           int tensorW, int tensorH, const ffglex::FFGLScreenQuad& quad);
  // The same, for a batch: the tensor is tensorW x tensorH times 1 + the
  // crops' count, picture 0 the whole picture as above, picture k the crop
  // crops[k - 1] of the frame input's visible picture (normalised, y down;
  // an empty one black), averaged straight from the frame input.
  bool Run(GLuint frameInput, float maxU, float maxV, int visibleW, int visibleH, int reducedW, int reducedH,
           int tensorW, int tensorH, const std::vector<Rect>& crops, const ffglex::FFGLScreenQuad& quad);

  // The tensor: rgb the colour, alpha 0; row 0 the picture's top (each picture's, in a batch).
  GLuint Texture() const { return tensor.GetTextureHandle(); }
  int Width() const { return tensorShape.Current().width; }
  int Height() const { return tensorShape.Current().height; }
  // The reduced picture: rgba the premultiplied colour; row 0 the picture's bottom.
  GLuint Reduced() const { return reduced.GetTextureHandle(); }
  int ReducedWidth() const { return reducedShape.Current().width; }
  int ReducedHeight() const { return reducedShape.Current().height; }

  void Release() override;

 private:
  static constexpr int kMaxReduceTaps = 3;
  static bool EnsureTarget(ffglex::FFGLFBO& target, RemakeOnChange& shape, int width, int height, GLenum format,
                           const char* label);

  LazyProgram reducePrograms[kMaxReduceTaps];  // 1 x 1 to 3 x 3 taps, built when first needed
  LazyProgram tensorPrograms[4];               // 1 x 1 to 4 x 4 taps
  LazyProgram cropPrograms[4];                 // 1 x 1 to 4 x 4 taps
  ffglex::FFGLFBO reduced;
  ffglex::FFGLFBO tensor;
  RemakeOnChange reducedShape;
  RemakeOnChange tensorShape;
};

}  // namespace person
