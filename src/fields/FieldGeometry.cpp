/*
 * Derives the analysis field's size from the viewport's aspect.
 */
#include "fields/FieldGeometry.h"

#include <algorithm>
#include <cmath>

namespace fields {

render_scale::Size FieldSize(int hostWidth, int hostHeight) {
  const double w = std::max(1, hostWidth);
  const double h = std::max(1, hostHeight);
  // 1920 x 1080 gives 270 rows.
  const double rows = kFieldWidth * h / w;
  if (std::round(rows) <= kFieldMaxRows)
    return {kFieldWidth, static_cast<int>(std::max(16.0, std::round(rows)))};
  // 16 x 800 asks for 24000 rows, so the width becomes 82 at 4096 rows.
  const double width = std::round(kFieldWidth * kFieldMaxRows / rows);
  return {static_cast<int>(std::max(16.0, width)), kFieldMaxRows};
}

}  // namespace fields
