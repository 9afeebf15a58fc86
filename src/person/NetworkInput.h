#pragma once
// The person network's input tensor, made from the frame input in one pass:
// the visible picture stretched over tensorW x tensorH texels, each the
// picture's colour (premultiplied, as it stands: the picture over black)
// averaged over the texel's footprint, with the picture's top row in the
// tensor's row 0 (the order the network reads). The average costs 4 x 4
// bilinear taps per tensor texel at any input size (shaders/
// person_footprint.glsl) and is exact while a footprint touches at most 8
// input texels per axis: at up to 7 input texels per tensor texel, and at
// 7.5 (1920 x 1080 into 256 x 144) and 8, whose footprints start on whole or
// half texels. So fine detail does not alias and a slowly moving picture
// gives a steady tensor; beyond that, runs of 3 or more texels are sampled at
// their centre of mass.
#include <GL/glew.h>

#include "gpu/LazyProgram.h"
#include "gpu/RemakeOnChange.h"
#include "gpu/Stage.h"
#include "kit/ffglex/FFGLFBO.h"
#include "kit/ffglex/FFGLScreenQuad.h"

namespace person {

class NetworkInput : public Stage {
 public:
  NetworkInput();

  // Draws the tensor into this object's RGBA16F target of exactly tensorW x
  // tensorH (made at first need and again only when the size changes) from
  // `frameInput`, whose visible picture is its lower-left maxU x maxV. False,
  // drawing nothing, when the program cannot be built or the target cannot
  // be made (a size that failed is not tried again until it changes).
  // Leaves the target bound with the viewport at its size, like every pass.
  bool Run(GLuint frameInput, float maxU, float maxV, int tensorW, int tensorH, const ffglex::FFGLScreenQuad& quad);

  // The tensor: rgb the colour, alpha 0; row 0 the picture's top.
  GLuint Texture() const { return target.GetTextureHandle(); }
  int Width() const { return shape.Current().width; }
  int Height() const { return shape.Current().height; }

  void Release() override;

 private:
  bool EnsureTarget(int width, int height);

  LazyProgram program;
  ffglex::FFGLFBO target;
  RemakeOnChange shape;
};

}  // namespace person
