/*
 * Resamples one picture into a new image of the requested size in a single pass over the frame's
 * pixels. Each frame pixel centre is mapped back into picture coordinates, and the four picture
 * pixels around that point are blended channel by channel, alpha included. A picture that already
 * has the right size is returned without resampling.
 */
#include "media/PictureFit.h"

#include <algorithm>
#include <cmath>

namespace fxhost {

Image ScaleToCover(const Image& picture, unsigned width, unsigned height) {
  Image out(width, height);
  if (picture.Empty() || out.Empty()) return out;
  if (picture.width == width && picture.height == height) return picture;

  // The larger ratio wins, so neither side falls short: a 200x100 picture in a 100x100 frame gets
  // max(0.5, 1) = 1, offsetX 50, and shows columns 50 to 149.
  const double scale = std::max(static_cast<double>(width) / picture.width,
                                static_cast<double>(height) / picture.height);
  // The frame's pixel centres in picture pixels, the picture centred.
  const double offsetX = 0.5 * (picture.width - width / scale);
  const double offsetY = 0.5 * (picture.height - height / scale);
  const auto clampIndex = [](double v, unsigned size) {
    return static_cast<unsigned>(std::min(std::max(v, 0.0), static_cast<double>(size - 1)));
  };
  for (unsigned y = 0; y < height; ++y) {
    // At the border the point can fall outside the outermost pixel centres: doubling a 2-pixel
    // side puts the first one at 0.25 - 0.5 = -0.25, clamped to 0.
    const double sy = std::min(std::max(offsetY + (y + 0.5) / scale - 0.5, 0.0), picture.height - 1.0);
    const unsigned y0 = clampIndex(std::floor(sy), picture.height);
    const unsigned y1 = std::min(y0 + 1, picture.height - 1);
    const double fy = sy - y0;
    for (unsigned x = 0; x < width; ++x) {
      const double sx = std::min(std::max(offsetX + (x + 0.5) / scale - 0.5, 0.0), picture.width - 1.0);
      const unsigned x0 = clampIndex(std::floor(sx), picture.width);
      const unsigned x1 = std::min(x0 + 1, picture.width - 1);
      const double fx = sx - x0;
      const Rgba8 a = picture.At(x0, y0), b = picture.At(x1, y0), c = picture.At(x0, y1), d = picture.At(x1, y1);
      const auto mix = [&](std::uint8_t pa, std::uint8_t pb, std::uint8_t pc, std::uint8_t pd) {
        const double top = pa + (pb - pa) * fx, bottom = pc + (pd - pc) * fx;
        return static_cast<std::uint8_t>(std::lround(top + (bottom - top) * fy));
      };
      out.Set(x, y, Rgba8{mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b),
                          mix(a.a, b.a, c.a, d.a)});
    }
  }
  return out;
}

}  // namespace fxhost
