/*
 * Chooses the render scale from the setting or the output's pixel count and turns it into the main
 * pass's size.
 */
#include "framework/RenderScale.h"

#include <algorithm>
#include <cmath>

namespace render_scale {

double Factor(bool hasSetting, float setting, int width, int height) {
  // The bound keeps lround within the range of long; NaN, 0 and unlisted values go on to the
  // automatic factor.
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
    // 7680 x 4320 gives 0.5, while 4096 x 2160 gives 0.968 and so stays at full scale.
    const double automatic = std::sqrt(8294400.0 / pixels);
    if (automatic < 0.92) return automatic;
  }
  return 1.0;
}

Size ScaledOutput(int width, int height, double factor) {
  const float s = static_cast<float>(factor);
  return {std::max(16, static_cast<int>(std::lround(static_cast<float>(width) * s))),
          std::max(16, static_cast<int>(std::lround(static_cast<float>(height) * s)))};
}

bool IsLargeOutput(bool genericInertia, Size scaled) {
  return genericInertia &&
         static_cast<double>(scaled.width) * static_cast<double>(scaled.height) > 4000000.0;
}

}  // namespace render_scale
