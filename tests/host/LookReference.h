#pragma once
// CPU reference of the Bloomvale body grade: the palette table and the
// gradient map, written out from the look's definition (not from the shader).
#include <algorithm>
#include <cstdint>

#include "HostRenderFixture.h"

namespace hosttest {

// Five palettes of eight 0xRRGGBB colours: grade 0..3 (dark to light),
// petal A, petal B, centre, accent. Rows: Fire, Rose, Ice, Violet, Gold.
constexpr std::uint32_t kPalettes[5][8] = {
    {0x1e1111, 0xca200c, 0xf42c0c, 0xf19415, 0xffc400, 0xff8a00, 0x2a1200, 0xe0102a},
    {0x100008, 0x8a0f3a, 0xff4d8d, 0xffd1e0, 0xff5c9a, 0xffc2d6, 0x3a0a1a, 0xffffff},
    {0x00060f, 0x0a3a7a, 0x3aa0ff, 0xd8f0ff, 0xbfe6ff, 0x6ec6ff, 0x0a1a3a, 0xffffff},
    {0x08000f, 0x4a0f8a, 0xa64dff, 0xf0d0ff, 0xffd54a, 0xc77dff, 0x1a0630, 0x7cf0ff},
    {0x0a0600, 0x6a4a00, 0xe0b000, 0xfff4c0, 0xffd000, 0xffa800, 0x2a1800, 0xffffff},
};

inline Colour HexColour(std::uint32_t rgb) {
  return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0};
}

inline Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline double Luma(const Colour& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// Four-stop ramp: t in 0..1 runs a -> b -> c -> d in equal thirds.
inline Colour Grad4(double t, const Colour& a, const Colour& b, const Colour& c, const Colour& d) {
  t = std::clamp(t, 0.0, 1.0) * 3.0;
  if (t < 1.0) return Mix(a, b, t);
  if (t < 2.0) return Mix(b, c, t - 1.0);
  return Mix(c, d, t - 2.0);
}

// The palette colour of a straight body colour: its luma with the contrast
// raised by 1.6 around mid-grey and lowered by 0.05, through grade 0..3.
inline Colour GradeColour(const Colour& straight, int palette) {
  const double L = std::clamp((Luma(straight) - 0.5) * 1.6 + 0.45, 0.0, 1.0);
  const std::uint32_t* row = kPalettes[std::clamp(palette, 0, 4)];
  return Grad4(L, HexColour(row[0]), HexColour(row[1]), HexColour(row[2]), HexColour(row[3]));
}

// The body colour with "Grade" g: from the person's own colour (0) to the palette (1).
inline Colour GradedBody(const Colour& straight, int palette, double grade) {
  return Mix(straight, GradeColour(straight, palette), grade);
}

}  // namespace hosttest
