#include "media/Performer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fxhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec2 {
  double x = 0.0, y = 0.0;
};
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double Length(Vec2 a) { return std::sqrt(Dot(a, a)); }
// Rotation by `angle` radians, counter-clockwise.
Vec2 Rotate(Vec2 v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
// A unit vector `angle` radians away from straight down, towards +x for a positive angle.
Vec2 Down(double angle) { return {std::sin(angle), -std::cos(angle)}; }

double Clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }
double SmoothStep01(double t) {
  t = Clamp01(t);
  return t * t * (3.0 - 2.0 * t);
}

enum class Material { Shirt, Sleeve, Skin, Head, Trousers, Shoe };

// A tapered capsule: the segment a..b swept by a radius running from ra to rb.
struct Limb {
  Vec2 a, b;
  double ra, rb;
  Material material;
};

struct Colour {
  double r, g, b;
};

Colour Mix(Colour x, Colour y, double t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t};
}

// The straight colour of `limb` at p, given the distance along (t) and
// across (q, 0 on the axis, 1 at the rim) the limb.
Colour Shade(const Limb& limb, Vec2 p, double t, double q, double hipY, double scale) {
  static const Colour kSkin{0.87, 0.66, 0.52};
  static const Colour kHair{0.22, 0.13, 0.08};
  static const Colour kStripeA{0.82, 0.20, 0.24};
  static const Colour kStripeB{0.95, 0.92, 0.86};
  static const Colour kDenim{0.17, 0.22, 0.42};
  static const Colour kShoe{0.09, 0.08, 0.08};

  Colour base = kSkin;
  switch (limb.material) {
    case Material::Shirt:
    case Material::Sleeve: {
      // Horizontal stripes on the shirt, along the limb on the sleeves, with a
      // soft edge between them.
      const double coordinate =
          limb.material == Material::Shirt ? (p.y - hipY) / scale : t * Length(limb.b - limb.a) / scale;
      const double stripe = 0.5 + 0.5 * std::sin(coordinate / 0.045 * 2.0 * kPi);
      base = Mix(kStripeA, kStripeB, SmoothStep01((stripe - 0.35) / 0.3));
      break;
    }
    case Material::Trousers: {
      // A lighter crease down the middle of each leg.
      base = Mix(kDenim, Colour{0.32, 0.38, 0.62}, 0.5 * std::max(0.0, 1.0 - q / 0.25));
      break;
    }
    case Material::Shoe:
      base = kShoe;
      break;
    case Material::Head: {
      // Hair over the top of the head, down to just above its centre.
      const Vec2 centre = (limb.a + limb.b) * 0.5;
      const double above = (p.y - centre.y) / (limb.ra + 1e-9);
      base = Mix(kSkin, kHair, SmoothStep01((above - 0.05) / 0.12));
      break;
    }
    case Material::Skin:
      break;
  }
  // Round shading across the limb, lit a little from the left.
  const double across = std::sqrt(std::max(0.0, 1.0 - q * q));
  const Vec2 axis = limb.b - limb.a;
  const Vec2 normal = Length(axis) > 1e-9 ? Vec2{-axis.y, axis.x} * (1.0 / Length(axis)) : Vec2{1.0, 0.0};
  const double side = Dot(p - (limb.a + axis * t), normal) >= 0.0 ? 1.0 : -1.0;
  const double lightFromLeft = (normal.x * side < 0.0 ? 0.08 : -0.04) * q;
  const double shade = 0.6 + 0.4 * across + lightFromLeft;
  return {base.r * shade, base.g * shade, base.b * shade};
}

// The fraction of a segment `span` seconds long covered `elapsed` seconds
// in, when the speed ramps up evenly over `ramp` seconds, holds, and ramps
// down over the last `ramp` seconds.
double Trapezoid(double elapsed, double span, double ramp) {
  if (elapsed <= 0.0) return 0.0;
  if (elapsed >= span) return 1.0;
  const double r = std::min(ramp, 0.5 * span);
  const double top = 1.0 / (span - r);  // the steady speed, in segments per second
  if (elapsed < r) return 0.5 * top * elapsed * elapsed / r;
  if (elapsed > span - r) {
    const double left = span - elapsed;
    return 1.0 - 0.5 * top * left * left / r;
  }
  return top * (elapsed - 0.5 * r);
}

// The body at time t, back to front: back arm and leg first. `gait` scales
// every swing of the walk cycle (1 = full stride, 0 = standing).
std::vector<Limb> Pose(double t, double centreX, double groundY, double scale, double stepsPerSecond, double gait,
                       double& hipY) {
  const double stride = 2.0 * kPi * 0.5 * stepsPerSecond * t;  // one stride = two steps
  const double sway = gait * std::sin(stride);
  auto S = [scale](double v) { return v * scale; };

  // Hips bob up as the legs pass each other and shift with the sway.
  const Vec2 hip{centreX + S(0.012) * sway, groundY + S(0.37) + S(0.006) * gait * std::cos(2.0 * stride)};
  hipY = hip.y;
  const double lean = 0.06 * sway;
  const Vec2 neck = hip + Rotate({0.0, S(0.28)}, -lean);
  const Vec2 headCentre = hip + Rotate({0.0, S(0.375)}, -lean * 1.3);

  std::vector<Limb> limbs;
  auto addLeg = [&](int side) {  // side -1 left, +1 right
    const double phase = stride + (side > 0 ? kPi : 0.0);
    const double lift = 1.1 * std::pow(std::max(0.0, std::sin(phase)), 2.0) * gait;  // knee raise, radians
    const Vec2 top = hip + Vec2{S(0.05) * side, S(0.01)};
    // Seen from the front a raised thigh is foreshortened; the shin hangs from the knee.
    const Vec2 knee = top + Vec2{S(0.03) * side, -S(0.19) * std::cos(lift)};
    const Vec2 ankle = knee + Down(-0.02 * side + 0.5 * lift * side) * S(0.18);
    limbs.push_back({top, knee, S(0.05), S(0.036), Material::Trousers});
    limbs.push_back({knee, ankle, S(0.036), S(0.027), Material::Trousers});
    limbs.push_back({ankle + Vec2{0.0, -S(0.012)}, ankle + Vec2{S(0.045) * side, -S(0.018)}, S(0.024), S(0.02),
                     Material::Shoe});
  };
  auto addArm = [&](int side) {
    // Arms swing out and up against the legs; the elbows bend towards the head.
    const double phase = stride + (side > 0 ? 0.0 : kPi);
    const double out = 0.3 + 0.55 * (0.5 + 0.5 * gait * std::sin(phase + 0.6));
    const double bend = 0.3 + 1.0 * (0.5 + 0.5 * gait * std::sin(phase + 1.9));
    const Vec2 shoulder = neck + Rotate({S(0.085) * side, -S(0.03)}, -lean);
    const Vec2 elbow = shoulder + Down(out * side) * S(0.15);
    const Vec2 wrist = elbow + Down((out + bend) * side) * S(0.14);
    limbs.push_back({shoulder, elbow, S(0.032), S(0.026), Material::Sleeve});
    limbs.push_back({elbow, wrist, S(0.024), S(0.019), Material::Skin});
    limbs.push_back({wrist + Down((out + bend) * side) * S(0.01), wrist + Down((out + bend) * side) * S(0.025),
                     S(0.022), S(0.02), Material::Skin});
  };

  addArm(+1);
  addLeg(+1);
  addLeg(-1);
  // Torso: hips to chest, widening; the neck and the head on top.
  limbs.push_back({hip + Rotate({0.0, S(0.03)}, -lean), neck + Rotate({0.0, -S(0.05)}, -lean), S(0.062), S(0.078),
                   Material::Shirt});
  limbs.push_back({neck + Rotate({0.0, -S(0.01)}, -lean), neck + Rotate({0.0, S(0.04)}, -lean), S(0.024), S(0.022),
                   Material::Skin});
  const double headTilt = -lean * 1.3;
  limbs.push_back({headCentre + Rotate({0.0, -S(0.012)}, headTilt), headCentre + Rotate({0.0, S(0.012)}, headTilt),
                   S(0.056), S(0.056), Material::Head});
  addArm(-1);
  return limbs;
}

}  // namespace

PerformerPath::PerformerPath(std::vector<Key> keys) : keys_(std::move(keys)) {
  std::stable_sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

PerformerPath PerformerPath::Walk(double aspect) {
  constexpr double kHalfWidth = 0.43;  // the body with its arms out, plus a margin
  const double room = std::max(0.0, 0.5 * aspect - kHalfWidth);
  const double left = -0.8 * room, right = room;
  PerformerPath path({{0.5, left}, {2.5, right}, {5.0, right}, {7.0, left}});
  path.period_ = 8.0;
  path.ramp_ = 0.3;
  return path;
}

double PerformerPath::OffsetAt(double t) const {
  if (keys_.empty()) return 0.0;
  if (period_ > 0.0) t -= std::floor(t / period_) * period_;
  if (t <= keys_.front().time) return keys_.front().offset;
  for (size_t i = 1; i < keys_.size(); ++i) {
    const Key& from = keys_[i - 1];
    const Key& to = keys_[i];
    if (t < to.time) {
      const double span = to.time - from.time;
      double u = 1.0;
      if (span > 0.0) u = ramp_ > 0.0 ? Trapezoid(t - from.time, span, ramp_) : SmoothStep01((t - from.time) / span);
      return from.offset + (to.offset - from.offset) * u;
    }
  }
  return keys_.back().offset;
}

double PerformerPath::SpeedAt(double t) const {
  const double h = 1e-4;
  return (OffsetAt(t + h) - OffsetAt(t - h)) / (2.0 * h);
}

PerformerOptions PerformerOptions::Walking(double aspect) {
  PerformerOptions options;
  options.path = PerformerPath::Walk(aspect);
  options.standingGait = 0.2;
  return options;
}

double PerformerOptions::GaitAt(double t) const {
  if (standingGait >= 1.0) return 1.0;
  const double moving = walkingSpeed > 0.0 ? Clamp01(std::abs(path.SpeedAt(t)) / walkingSpeed) : 1.0;
  return standingGait + (1.0 - standingGait) * moving;
}

Image RenderPerformer(double t, unsigned width, unsigned height, const PerformerOptions& options) {
  Image image(width, height);
  if (image.Empty()) return image;

  const double H = static_cast<double>(height);
  const double px = 1.0 / H;  // one pixel in picture heights
  const double aspect = static_cast<double>(width) / H;
  const double scale = options.height / 0.8;
  double hipY = 0.0;
  const std::vector<Limb> limbs =
      Pose(t, 0.5 * aspect + options.path.OffsetAt(t), 0.08, scale, options.stepsPerSecond, options.GaitAt(t), hipY);

  // Premultiplied accumulation, composited back to front.
  std::vector<double> rgba(static_cast<size_t>(width) * height * 4, 0.0);
  for (const Limb& limb : limbs) {
    const double reach = std::max(limb.ra, limb.rb) + 2.0 * px;
    const double x0 = std::min(limb.a.x, limb.b.x) - reach, x1 = std::max(limb.a.x, limb.b.x) + reach;
    const double y0 = std::min(limb.a.y, limb.b.y) - reach, y1 = std::max(limb.a.y, limb.b.y) + reach;
    const long ix0 = std::max(0L, static_cast<long>(std::floor(x0 * H)));
    const long ix1 = std::min(static_cast<long>(width) - 1, static_cast<long>(std::ceil(x1 * H)));
    const long iy0 = std::max(0L, static_cast<long>(std::floor(y0 * H)));
    const long iy1 = std::min(static_cast<long>(height) - 1, static_cast<long>(std::ceil(y1 * H)));
    const Vec2 axis = limb.b - limb.a;
    const double axisLength2 = std::max(Dot(axis, axis), 1e-12);
    for (long iy = iy0; iy <= iy1; ++iy) {
      for (long ix = ix0; ix <= ix1; ++ix) {
        const Vec2 p{(static_cast<double>(ix) + 0.5) * px, (static_cast<double>(iy) + 0.5) * px};
        const double along = Clamp01(Dot(p - limb.a, axis) / axisLength2);
        const double radius = limb.ra + (limb.rb - limb.ra) * along;
        const double distance = Length(p - (limb.a + axis * along));
        // Coverage of the pixel: a one-pixel ramp across the outline.
        const double coverage = Clamp01(0.5 - (distance - radius) / px);
        if (coverage <= 0.0) continue;
        const Colour c = Shade(limb, p, along, std::min(distance / radius, 1.0), hipY, scale);
        double* out = &rgba[(static_cast<size_t>(iy) * width + static_cast<size_t>(ix)) * 4];
        out[0] = c.r * coverage + out[0] * (1.0 - coverage);
        out[1] = c.g * coverage + out[1] * (1.0 - coverage);
        out[2] = c.b * coverage + out[2] * (1.0 - coverage);
        out[3] = coverage + out[3] * (1.0 - coverage);
      }
    }
  }
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const double a = Clamp01(rgba[i + 3]);
    const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0)); };
    const std::uint8_t alpha = byte(a);
    image.pixels[i + 3] = alpha;
    // Premultiplied bytes never exceed the alpha byte.
    for (int c = 0; c < 3; ++c) image.pixels[i + c] = std::min(byte(rgba[i + c]), alpha);
  }
  return image;
}

}  // namespace fxhost
