#pragma once
// Fitting a still picture to a frame size: scaled (keeping its aspect) until
// it covers the frame, centred, the overhang cropped; bilinear filtering of
// the premultiplied pixels, so edges against transparency stay clean.
#include "common/Image.h"

namespace fxhost {

Image ScaleToCover(const Image& picture, unsigned width, unsigned height);

}  // namespace fxhost
