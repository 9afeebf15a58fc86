/*
 * Converts pictures between the premultiplied, bottom-up rows of Image and the straight, top-down
 * rows of PNG, in rounded integer arithmetic. Both PNG writers run StraightRgbaTopDown and then
 * stb's encoder with a callback, one into a file and one into a vector. Reading goes the other
 * way: stb decodes to RGBA, and ImageFromStraightRgbaTopDown flips and premultiplies. Pixel access
 * is unchecked, so coordinates must lie inside the picture.
 */
#include "common/Image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/TextHelpers.h"

namespace fxhost {

namespace {

// Clamping first keeps the cast within a byte. Halves round up: 0.5 gives 127.5 and so 128.
std::uint8_t ToByte(float value) {
  const float clamped = std::min(std::max(value, 0.0f), 1.0f);
  return static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
}

// The file stb's PNG encoder writes into, and the first write error.
struct PngFile {
  std::FILE* file = nullptr;
  int failure = 0;  // errno of the first failed write; 0 while all went well
};

// stb calls this with encoded bytes. After a failure the rest is dropped, so `failure` keeps the
// first cause; a short write that sets no errno counts as EIO.
void WriteToPngFile(void* context, void* data, int size) {
  PngFile& out = *static_cast<PngFile*>(context);
  if (out.failure != 0 || size <= 0) return;
  errno = 0;
  if (std::fwrite(data, 1, static_cast<size_t>(size), out.file) != static_cast<size_t>(size))
    out.failure = errno != 0 ? errno : EIO;
}

}  // namespace

Rgba8 PremultipliedFromStraight(float r, float g, float b, float a) {
  const float alpha = std::min(std::max(a, 0.0f), 1.0f);
  return {ToByte(r * alpha), ToByte(g * alpha), ToByte(b * alpha), ToByte(alpha)};
}

Image::Image(unsigned w, unsigned h, Rgba8 fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = fill.r;
    pixels[i + 1] = fill.g;
    pixels[i + 2] = fill.b;
    pixels[i + 3] = fill.a;
  }
}

Rgba8 Image::At(unsigned x, unsigned y) const {
  const std::uint8_t* p = Row(y) + static_cast<size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

void Image::Set(unsigned x, unsigned y, Rgba8 colour) {
  std::uint8_t* p = Row(y) + static_cast<size_t>(x) * 4;
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
  p[3] = colour.a;
}

std::vector<std::uint8_t> StraightRgbaTopDown(const Image& image) {
  std::vector<std::uint8_t> straight(image.pixels.size());
  const size_t rowBytes = static_cast<size_t>(image.width) * 4;
  for (unsigned y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.Row(y);
    std::uint8_t* out = straight.data() + static_cast<size_t>(image.height - 1 - y) * rowBytes;
    for (unsigned x = 0; x < image.width; ++x, in += 4, out += 4) {
      const unsigned a = in[3];
      out[3] = in[3];
      for (int c = 0; c < 3; ++c) {
        // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives 16384 / 128 = 128. A colour
        // above its alpha, such as 200 at 100, would give 510 and is held at 255. Alpha 0 is taken
        // apart because it would divide by zero.
        out[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (in[c] * 255u + a / 2) / a));
      }
    }
  }
  return straight;
}

std::vector<std::uint8_t> RgbOverBackgroundTopDown(const Image& image, Rgba8 background) {
  std::vector<std::uint8_t> rgb(static_cast<size_t>(image.width) * image.height * 3);
  const std::uint8_t under[3] = {background.r, background.g, background.b};
  for (unsigned y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.Row(y);
    std::uint8_t* out = rgb.data() + static_cast<size_t>(image.height - 1 - y) * image.width * 3;
    for (unsigned x = 0; x < image.width; ++x, in += 4, out += 3) {
      // Premultiplied "over": colour + background * (1 - alpha).
      const unsigned uncovered = 255u - in[3];
      // Colour 100 at alpha 128 over 200 leaves 127 uncovered: (25500 + 25400 + 127) / 255 = 200.
      // The cap is for colours above their alpha, whose sum can pass 255.
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>(std::min(255u, (in[c] * 255u + under[c] * uncovered + 127u) / 255u));
    }
  }
  return rgb;
}

Image ImageFromStraightRgbaTopDown(const std::uint8_t* rgba, unsigned width, unsigned height) {
  Image image(width, height);
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (unsigned y = 0; y < height; ++y) {
    const std::uint8_t* in = rgba + static_cast<size_t>(height - 1 - y) * rowBytes;
    std::uint8_t* out = image.Row(y);
    for (unsigned x = 0; x < width; ++x, in += 4, out += 4) {
      const unsigned a = in[3];
      // Straight 128 at alpha 128 becomes (16384 + 127) / 255 = 64, which StraightRgbaTopDown
      // turns back into 128. At low alpha several straight values share one byte, so the round
      // trip loses detail.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((in[c] * a + 127) / 255);
      out[3] = in[3];
    }
  }
  return image;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  // The fields are public and can drift apart, while the conversion and the encoder trust width
  // and height for their reads, so a buffer of another size is turned away here.
  if (image.Empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
    return Fail(error, "cannot write '" + path + "': the image is empty or malformed");
  const std::vector<std::uint8_t> straight = StraightRgbaTopDown(image);
  // stb's own file writer keeps the system's reason to itself, so the file
  // is opened, written and closed here, where errno tells why it failed.
  errno = 0;
  PngFile out;
  out.file = std::fopen(path.c_str(), "wb");
  if (!out.file) return Fail(error, "cannot write '" + path + "': " + std::strerror(errno != 0 ? errno : EIO));
  const int encoded = stbi_write_png_to_func(WriteToPngFile, &out, static_cast<int>(image.width),
                                             static_cast<int>(image.height), 4, straight.data(),
                                             static_cast<int>(image.width) * 4);
  errno = 0;
  // Buffered bytes may reach the disk only here or in fclose, so a full disk can show up this
  // late. An earlier failure keeps its place as the reason.
  if (std::fflush(out.file) != 0 && out.failure == 0) out.failure = errno != 0 ? errno : EIO;
  errno = 0;
  if (std::fclose(out.file) != 0 && out.failure == 0) out.failure = errno != 0 ? errno : EIO;
  if (encoded && out.failure == 0) return true;
  // Opening with "wb" has already emptied an earlier file of this name, so a failed write leaves
  // neither the old picture nor the new one.
  std::remove(path.c_str());  // no half-written picture under the name
  return Fail(error, "cannot write '" + path + "': " +
                         (out.failure != 0 ? std::strerror(out.failure) : "the PNG encoder ran out of memory"));
}

// A failed encode returns the same empty vector as an empty or malformed image, with no reason
// given.
std::vector<std::uint8_t> EncodePng(const Image& image) {
  std::vector<std::uint8_t> bytes;
  if (image.Empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) return bytes;
  const std::vector<std::uint8_t> straight = StraightRgbaTopDown(image);
  auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), begin, begin + size);
  };
  if (!stbi_write_png_to_func(append, &bytes, static_cast<int>(image.width), static_cast<int>(image.height), 4,
                              straight.data(), static_cast<int>(image.width) * 4))
    bytes.clear();
  return bytes;
}

bool ReadPng(const std::string& path, Image& image, std::string* error) { return ReadImage(path, image, error); }

bool ReadImage(const std::string& path, Image& image, std::string* error) {
  int width = 0, height = 0, channels = 0;
  // The final 4 asks stb for four channels whatever the file holds, which the conversion below
  // relies on.
  stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
  if (!data) {
    const char* reason = stbi_failure_reason();
    return Fail(error, "cannot read '" + path + "': " + (reason ? reason : "unknown error"));
  }
  // The pixels are copied, so stb's buffer can be freed next. A failed load returns earlier and
  // leaves `image` as it was.
  image = ImageFromStraightRgbaTopDown(data, static_cast<unsigned>(width), static_cast<unsigned>(height));
  stbi_image_free(data);
  return true;
}

}  // namespace fxhost
