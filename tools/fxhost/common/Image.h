#pragma once
// Image: an RGBA8 picture as the host hands it to GL and reads it back:
// premultiplied alpha, rows bottom-up (row 0 is the bottom of the picture),
// 4 bytes per pixel with no row padding. PNG files hold straight alpha and
// rows top-down; WritePng and ReadPng convert.
#include <cstdint>
#include <string>
#include <vector>

namespace fxhost {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8& x, const Rgba8& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
  }
  friend bool operator!=(const Rgba8& x, const Rgba8& y) { return !(x == y); }
};

// The premultiplied bytes of a straight colour (each component 0..1, clamped).
Rgba8 PremultipliedFromStraight(float r, float g, float b, float a);

struct Image {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> pixels;

  Image() = default;
  Image(unsigned w, unsigned h, Rgba8 fill = {});

  bool Empty() const { return width == 0 || height == 0; }
  // (x, y) with y counted from the bottom row.
  Rgba8 At(unsigned x, unsigned y) const;
  void Set(unsigned x, unsigned y, Rgba8 colour);
  std::uint8_t* Row(unsigned y) { return pixels.data() + static_cast<size_t>(y) * width * 4; }
  const std::uint8_t* Row(unsigned y) const { return pixels.data() + static_cast<size_t>(y) * width * 4; }
};

// Raw frames as video tools exchange them: rows top-down, no padding.
// Straight RGBA (rgb / a where a > 0, transparent black where a = 0), what
// PNG files and alpha video codecs hold.
std::vector<std::uint8_t> StraightRgbaTopDown(const Image& image);
// Opaque RGB: the image composited over an opaque background colour.
std::vector<std::uint8_t> RgbOverBackgroundTopDown(const Image& image, Rgba8 background);
// The premultiplied, bottom-up image of straight RGBA rows, top row first
// (`rgba` holds width * height * 4 bytes).
Image ImageFromStraightRgbaTopDown(const std::uint8_t* rgba, unsigned width, unsigned height);

// Writes `image` (premultiplied, bottom-up) as a PNG with straight alpha:
// rgb / a where a > 0, transparent black where a = 0. Returns false with
// "cannot write 'PATH': " and the system's reason ("Permission denied",
// "No space left on device", ...) in *error, and leaves no partial file.
bool WritePng(const std::string& path, const Image& image, std::string* error);

// The bytes of the PNG file WritePng writes for `image`, in memory (empty
// for an empty image).
std::vector<std::uint8_t> EncodePng(const Image& image);

// Reads a PNG into a premultiplied, bottom-up image.
bool ReadPng(const std::string& path, Image& image, std::string* error);
// The same for any picture file stb reads (PNG, JPEG, BMP, TGA, ...).
bool ReadImage(const std::string& path, Image& image, std::string* error);

}  // namespace fxhost
