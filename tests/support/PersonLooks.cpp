/*
 * Makes test pictures and masks, runs them through the person mask's GPU passes, and scores, times
 * or writes out the results. A picture comes from a formula or from a moving crop of a photo;
 * RunStandIn feeds it to the refinement with a second picture in place of the network's output,
 * and fills a Look with the refined mask and a bilinear one to compare. Functions that touch GL
 * objects need a current context, and the caller owns the objects it passes in.
 */
#include "PersonLooks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace person_look {

Picture MakePicture(int width, int height, const std::function<Texel(int, int)>& colour) {
  Picture picture{width, height, std::vector<Texel>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.At(x, y) = colour(x, y);
  return picture;
}

Picture PictureOf(const fxhost::Image& image) {
  return MakePicture(int(image.width), int(image.height), [&](int x, int y) {
    const fxhost::Rgba8 c = image.At(unsigned(x), unsigned(y));
    return Texel{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
  });
}

// Weights a texel by the area it shares with the box. For x from 0.5 to 2, texel 0 weighs 0.5 and
// texel 1 weighs 1, and the sum is divided by 1.5. The box must have an area above zero and lie
// inside the picture, since nothing here clamps it.
Colour BoxAverage(const Picture& picture, double x0, double x1, double y0, double y1) {
  Colour sum = {0, 0, 0, 0};
  for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y)
    for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
      const double w =
          (std::min(x1, x + 1.0) - std::max(x0, double(x))) * (std::min(y1, y + 1.0) - std::max(y0, double(y)));
      for (int c = 0; c < 4; ++c) sum[c] += w * picture.At(x, y)[c];
    }
  const double area = (x1 - x0) * (y1 - y0);
  for (double& c : sum) c /= area;
  return sum;
}

double SmoothStep(double edge0, double edge1, double x) {
  // Works with the edges reversed, as FigureCoverage uses it: with edges 1 and -1, x = -1 gives 1,
  // x = 0 gives 0.5 and x = 1 gives 0. Equal edges would divide by zero.
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

double FigureCoverage(double x, double y, int w, int h, double soft) {
  const double headX = 0.47 * w, headY = 0.70 * h, headR = 0.12 * h;
  // The distance less the radius is negative inside the head, so coverage falls from 1 to 0
  // between soft pixels inside the edge and soft pixels outside.
  const double head = SmoothStep(soft, -soft, std::hypot(x - headX, y - headY) - headR);
  const double bodyX = 0.48 * w, bodyY = 0.0, rx = 0.16 * w, ry = 0.58 * h;
  const double e = std::hypot((x - bodyX) / rx, (y - bodyY) / ry);
  // e is 1 on the ellipse, and the shorter radius turns e - 1 into rough pixels: with rx 16 and ry
  // 58, e = 1.25 gives 4. The centre is on the bottom edge, so just the upper half shows.
  const double body = SmoothStep(soft, -soft, (e - 1.0) * std::min(rx, ry));
  return std::max(head, body);
}

Picture SyntheticPerformer(int w, int h) {
  return MakePicture(w, h, [&](int x, int y) {
    const double u = double(x) / w, v = double(y) / h;
    const double wall = 0.42 + 0.1 * std::sin(18.0 * (u + 0.6 * v)) + 0.08 * (v - 0.5);
    const double figure = FigureCoverage(x + 0.5, y + 0.5, w, h, 1.0);
    const bool face = std::hypot(x - 0.47 * w, y - 0.70 * h) < 0.12 * h + 1.5;
    const double jacket = 0.18 + 0.05 * std::sin(40.0 * u) * std::sin(23.0 * v);
    Texel c;
    for (int ch = 0; ch < 3; ++ch) {
      const double person = face ? std::array<double, 3>{0.85, 0.66, 0.55}[ch] : jacket * (ch == 2 ? 1.6 : 1.0);
      const double back = wall * std::array<double, 3>{1.0, 0.95, 0.8}[ch];
      const auto value = static_cast<float>(std::clamp(figure * person + (1 - figure) * back, 0.0, 1.0));
      c[ch] = std::nearbyint(value * 255.0f) / 255.0f;  // what the RGBA8 texture stores
    }
    c[3] = 1.0f;
    return c;
  });
}

Picture MaskPicture(int w, int h, const std::function<double(double, double)>& coverage) {
  return MakePicture(w, h, [&](int x, int y) {
    const auto c = static_cast<float>(coverage(x + 0.5, y + 0.5));
    return Texel{c, c, c, 1.0f};
  });
}

Picture OffsetFigureMask(int w, int h) {
  // Moves the figure 8 pixels right and 6 down and widens its ramp to 12 pixels either side, so
  // the mask disagrees with SyntheticPerformer's outline.
  return MaskPicture(w, h, [&](double x, double y) { return FigureCoverage(x - 8, y + 6, w, h, 12); });
}

// Both planes must have refined's size, because its width and height index the two. The errors end
// as means per texel, while the wrong counts stay sums of texels on the other side of 0.5.
SyntheticScore ScoreAgainstTheFigure(const Plane& bilinear, const Plane& refined, int w, int h) {
  SyntheticScore score;
  // Picture pixels per mask texel. With w = 1280 and a mask 320 wide, sx is 4 and the softness
  // below is 2, so the truth ramps over 4 pixels, one texel.
  const double sx = double(w) / refined.width, sy = double(h) / refined.height;
  for (int y = 0; y < refined.height; ++y)
    for (int x = 0; x < refined.width; ++x) {
      // The figure's coverage of the texel's footprint, about.
      const double truth = FigureCoverage((x + 0.5) * sx, (y + 0.5) * sy, w, h, 0.5 * sx);
      score.bilinearError += std::fabs(bilinear.At(x, y) - truth);
      score.refinedError += std::fabs(refined.At(x, y) - truth);
      score.bilinearWrong += (bilinear.At(x, y) > 0.5) != (truth > 0.5);
      score.refinedWrong += (refined.At(x, y) > 0.5) != (truth > 0.5);
    }
  const double texels = double(refined.width) * refined.height;
  score.bilinearError /= texels;
  score.refinedError /= texels;
  return score;
}

std::vector<Texel> ReadTexture(GLuint texture, int width, int height) {
  std::vector<Texel> texels(static_cast<size_t>(width) * height);
  glBindTexture(GL_TEXTURE_2D, texture);
  // glGetTexImage writes the whole of level 0 whatever the vector holds, so width and height must
  // be the texture's real size.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

Plane ReadPlane(GLuint texture, int width, int height, int channel) {
  Plane plane(width, height);
  const std::vector<Texel> texels = ReadTexture(texture, width, height);
  for (size_t i = 0; i < texels.size(); ++i) plane.v[i] = texels[i][static_cast<size_t>(channel)];
  return plane;
}

Plane Upsampled(person::MaskRefinement& refinement, GLuint probability, int tensorW, int tensorH, int width,
                int height, ffglex::FFGLFBO& upsampled, const ffglex::FFGLScreenQuad& quad) {
  upsampled.Release();
  if (!upsampled.Initialise(GLuint(width), GLuint(height), GL_RGBA16F) ||
      !refinement.DrawUpsampled(probability, tensorW, tensorH, upsampled, quad))
    return Plane(0, 0);
  return ReadPlane(upsampled.GetTextureHandle(), width, height);
}

bool RunStandIn(const Picture& picture, const Picture& maskPicture, person::NetworkInput& input,
                person::MaskRefinement& refinement, ffglex::FFGLFBO& upsampled, const ffglex::FFGLScreenQuad& quad,
                Look* look, std::string* error) {
  const person::RefinedSize reduced = person::RefinedMaskSize(picture.width, picture.height);
  const GLuint maskTexture =
      fxhost::NewPictureTexture(maskPicture.width, maskPicture.height, GL_RGBA8, GL_FLOAT, maskPicture.texels.data());
  const GLuint frame = fxhost::NewPictureTexture(picture.width, picture.height, GL_RGBA8, GL_FLOAT, picture.texels.data());
  person::NetworkInput standIn;
  bool ran = false;
  // The mask picture goes through the same input passes as the frame, so its tensor texture can
  // take the place of the network's probabilities. It is reduced to the frame's reduced size, not
  // to one of its own.
  if (!standIn.Run(maskTexture, 1.0f, 1.0f, maskPicture.width, maskPicture.height, reduced.width, reduced.height,
                   kTensorWidth, kTensorHeight, quad)) {
    *error = "the stand-in's input passes failed";
  } else if (!input.Run(frame, 1.0f, 1.0f, picture.width, picture.height, reduced.width, reduced.height,
                        kTensorWidth, kTensorHeight, quad)) {
    *error = "the picture's input passes failed";
  } else if (!refinement.Run(standIn.Texture(), input.Texture(), kTensorWidth, kTensorHeight, input.Reduced(),
                             reduced.width, reduced.height, quad)) {
    *error = "the refinement failed";
  } else {
    look->refined = ReadPlane(refinement.Mask(), refinement.Width(), refinement.Height());
    look->bilinear = Upsampled(refinement, standIn.Texture(), kTensorWidth, kTensorHeight, reduced.width,
                               reduced.height, upsampled, quad);
    ran = look->bilinear.width == reduced.width;
    if (!ran) *error = "the bilinear upsampling failed";
  }
  // The else-if chain has a single way out, so these are released after a failure too.
  standIn.Release();
  glDeleteTextures(1, &maskTexture);
  glDeleteTextures(1, &frame);
  return ran;
}

GLuint RunUntilReady(person::PersonStage& stage, GLuint frame, int width, int height,
                     const ffglex::FFGLScreenQuad& quad) {
  // Gives up after 1000 runs. The run after the loop supplies the result, so a stage that is ready
  // at the start still runs once, and one that never gets ready returns what its last run gave.
  for (int i = 0; i < 1000 && !stage.Ready(); ++i) stage.Run(frame, 1.0f, 1.0f, width, height, quad);
  return stage.Run(frame, 1.0f, 1.0f, width, height, quad);
}

const ClipPath kAstronautClip = {"astronaut.png", 176, 105, 168, 0.5, 0.15, 0.002, 2.0};
const ClipPath kHopperClip = {"grace_hopper.png", 164, 185, 160, -0.4, 0.15, 0.002, 2.0};

bool ReadPhoto(const std::string& folder, const char* name, fxhost::Image& photo, std::string* error) {
  return fxhost::ReadPng(folder + "/" + name, photo, error);
}

fxhost::Image ClipFrame(const fxhost::Image& photo, const ClipPath& path, int frame, int width, int height) {
  std::mt19937 random(static_cast<unsigned>(1000 + frame));
  std::normal_distribution<double> noise(0.0, path.noise);
  // The window narrows by a fixed share of its first width per frame: a zoom of 0.002 leaves 90%
  // at frame 50. Zoom times frame must stay below 1.
  const double halfW = path.halfWidth * (1.0 - path.zoom * frame);
  const double halfH = halfW * height / width;
  const double left = path.centreX + path.panX * frame - halfW, top = path.centreY + path.panY * frame - halfH;
  fxhost::Image image(static_cast<unsigned>(width), static_cast<unsigned>(height));
  auto texel = [&](int x, int row) {  // row from the photo's top
    const int cx = std::clamp(x, 0, int(photo.width) - 1), cy = std::clamp(row, 0, int(photo.height) - 1);
    return photo.At(unsigned(cx), photo.height - 1 - unsigned(cy));
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The halves convert between pixel edges and texel centres. With left = 0 and a window as
      // wide in photo texels as the output, they cancel: sx = x, and nothing is blended across.
      const double sx = left + (x + 0.5) * 2 * halfW / width - 0.5;
      const double sy = top + (height - 1 - y + 0.5) * 2 * halfH / height - 0.5;
      // Using floor, not a bare cast, keeps the fraction in 0..1 left of the photo: sx = -0.25
      // gives x0 = -1 and fx = 0.75.
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      const fxhost::Rgba8 c00 = texel(x0, y0), c10 = texel(x0 + 1, y0), c01 = texel(x0, y0 + 1),
                          c11 = texel(x0 + 1, y0 + 1);
      auto mix = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        const double v = (1 - fy) * ((1 - fx) * a + fx * b) + fy * ((1 - fx) * c + fx * d);
        return static_cast<std::uint8_t>(std::lround(std::clamp(v + noise(random), 0.0, 255.0)));
      };
      // A braced list is evaluated left to right, so the noise is drawn in red, green, blue order;
      // as plain function arguments the order would be open.
      image.Set(
          unsigned(x), unsigned(y),
          {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b), 255});
    }
  return image;
}

GLuint FrameTexture::Upload(const fxhost::Image& image) {
  if (texture == 0) {
    texture = fxhost::NewPictureTexture(image);
    return texture;
  }
  // Later images replace the texels under the same name, so they must have the first one's size
  // until Release.
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(image.width), GLsizei(image.height), GL_RGBA, GL_UNSIGNED_BYTE,
                  image.pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

void FrameTexture::Release() {
  if (texture != 0) glDeleteTextures(1, &texture);
  texture = 0;
}

namespace {

fxhost::Rgba8 Grey(double value) {
  const auto g = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
  return {g, g, g, 255};
}

}  // namespace

bool WriteLook(const std::string& path, const Picture& input, const Plane& bilinear, const Plane& refined, Crop crop,
               std::string* error) {
  if (crop.width == 0) crop = {0, 0, refined.width, refined.height, 1};
  // The corner is clamped before the size, which leaves room for at least one texel: with a mask
  // 320 wide, x = 300 and width 64 become 300 and 20.
  crop.x = std::clamp(crop.x, 0, refined.width - 1);
  crop.y = std::clamp(crop.y, 0, refined.height - 1);
  crop.width = std::min(crop.width, refined.width - crop.x);
  crop.height = std::min(crop.height, refined.height - crop.y);
  const int w = crop.width * crop.zoom, h = crop.height * crop.zoom;
  fxhost::Image image(static_cast<unsigned>(5 * w), static_cast<unsigned>(h));
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      const int x = crop.x + px / crop.zoom, y = crop.y + py / crop.zoom;
      const double sx = double(input.width) / refined.width, sy = double(input.height) / refined.height;
      const Colour c = BoxAverage(input, x * sx, (x + 1) * sx, y * sy, (y + 1) * sy);
      // Shows m as the share of the picture kept; what is dropped falls to a quarter brightness
      // with red added. A channel at 0.8 with m = 0 becomes 0.45 in red and 0.2 in green, and m =
      // 1 leaves the picture unchanged.
      auto kept = [&](double m) {
        fxhost::Rgba8 out;
        std::uint8_t* channels[3] = {&out.r, &out.g, &out.b};
        for (int ch = 0; ch < 3; ++ch) {
          const double dropped = 0.25 * c[ch] + (ch == 0 ? 0.25 : 0.0);
          *channels[ch] =
              static_cast<std::uint8_t>(std::lround(std::clamp(m * c[ch] + (1 - m) * dropped, 0.0, 1.0) * 255));
        }
        out.a = 255;
        return out;
      };
      const auto row = static_cast<unsigned>(py);
      image.Set(static_cast<unsigned>(px), row, kept(1.0));
      image.Set(static_cast<unsigned>(w + px), row, Grey(bilinear.At(x, y)));
      image.Set(static_cast<unsigned>(2 * w + px), row, Grey(refined.At(x, y)));
      image.Set(static_cast<unsigned>(3 * w + px), row, kept(bilinear.At(x, y)));
      image.Set(static_cast<unsigned>(4 * w + px), row, kept(refined.At(x, y)));
    }
  return fxhost::WritePng(path, image, error);
}

void FinishingTimer::BeforePass(const PassTarget&) {
  // Waits for earlier commands, so that their GPU time does not fall into this pass.
  glFinish();
  start = std::chrono::steady_clock::now();
}

void FinishingTimer::AfterPass() {
  // GL calls can return before the GPU has done the work, so without this wait the time could
  // cover little more than issuing them.
  glFinish();
  times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

// Must list the passes in the order RunPassesWithStandIn draws them, since FinishingTimer stores
// its times by order alone, without names.
std::vector<std::string> StandInPassNames() {
  std::vector<std::string> names = {"input: reduce", "input: tensor"};
  for (int p = 0; p < person::MaskRefinement::kPassCount; ++p) names.push_back(person::MaskRefinement::PassName(p));
  names.push_back("bilinear upsample");
  return names;
}

bool RunPassesWithStandIn(GLuint frame, int width, int height, person::NetworkInput& input,
                          person::MaskRefinement& refinement, ffglex::FFGLFBO& upsampled,
                          const ffglex::FFGLScreenQuad& quad) {
  const person::RefinedSize size = person::RefinedMaskSize(width, height);
  // The picture's own tensor texture serves as the probability, so the mask that comes out is no
  // real person mask. The caller must have initialised upsampled, which Upsampled does for itself.
  return input.Run(frame, 1.0f, 1.0f, width, height, size.width, size.height, kTensorWidth, kTensorHeight, quad) &&
         refinement.Run(input.Texture(), input.Texture(), kTensorWidth, kTensorHeight, input.Reduced(), size.width,
                        size.height, quad) &&
         refinement.DrawUpsampled(input.Texture(), kTensorWidth, kTensorHeight, upsampled, quad);
}

}  // namespace person_look
