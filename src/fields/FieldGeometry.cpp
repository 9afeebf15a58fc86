#include "fields/FieldGeometry.h"

#include <algorithm>
#include <cmath>

namespace fields {

int FieldHeight(int hostWidth, int hostHeight) {
  const double w = std::max(1, hostWidth);
  const double h = std::max(1, hostHeight);
  const double height = std::round(kFieldWidth * h / w);
  // Anything taller than a texture can be fails allocation later; keep it in int range.
  return static_cast<int>(std::clamp(height, 16.0, 1.0e9));
}

}  // namespace fields
