/*
 * Turns viewport sizes and settings into render sizes, with no state and no GL calls. Factor gives
 * a scale of the kind ScaledOutput takes, while ServiceSize works out its own capped size.
 */
#include "gpu/RenderScale.h"

#include <algorithm>
#include <cmath>

namespace render_scale {

double Factor(bool hasSetting, float setting, int width, int height) {
  // lround has no defined result for NaN or for values beyond long, so those go to the automatic
  // scale.
  if (hasSetting && std::isfinite(setting) && std::fabs(setting) < 1e6f) {
    switch (std::lround(setting)) {
      case 1:
        return 1.0;
      case 2:
        return 0.75;
      case 3:
        return 0.5;
      default:
        break;
    }
  }
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  if (pixels > 1.0) {
    const double automatic = std::sqrt(8294400.0 / pixels);
    // 4000 x 2250 gives 0.96 and stays at full size; 7680 x 4320 gives 0.5.
    if (automatic < 0.92) return automatic;
  }
  return 1.0;
}

int ScaledSide(int side, double factor) {
  return static_cast<int>(std::lround(static_cast<float>(side) * static_cast<float>(factor)));
}

Size ScaledOutput(int width, int height, double factor) {
  return {std::max(16, ScaledSide(width, factor)), std::max(16, ScaledSide(height, factor))};
}

Size ServiceSize(int liveWidth, int liveHeight, float scale) {
  constexpr double kCapPixels = 2073600.0;  // 1920 x 1080
  auto side = [scale](int live) {
    return std::max(8.0, std::round(static_cast<double>(live) * static_cast<double>(scale)));
  };
  double w = side(liveWidth), h = side(liveHeight);
  if (w * h > kCapPixels) {
    // 3840 x 2160 at scale 1 is 4 times the cap, so both sides halve to 1920 x 1080.
    const double shrink = 1.0 / std::sqrt(w * h / kCapPixels);
    w = std::max(8.0, std::trunc(w * shrink));
    h = std::max(8.0, std::trunc(h * shrink));
  }
  return {static_cast<int>(w), static_cast<int>(h)};
}

bool IsLargeOutput(bool genericInertia, Size scaled) {
  return genericInertia &&
         static_cast<double>(scaled.width) * static_cast<double>(scaled.height) > 4000000.0;
}

}  // namespace render_scale
