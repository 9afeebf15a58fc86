#pragma once
// Geometry shared by every analysis field: 480 texels wide, as tall as the
// host viewport's aspect asks (at least 16). Strips (an LED mapping host's
// 16 x 800 output, say) would ask for tens of thousands of rows: there the
// long side is capped and the width follows the aspect instead.
#include "gpu/RenderScale.h"

namespace fields {

constexpr int kFieldWidth = 480;
// Up to an aspect of 8.5 : 1 (height : width) the field is 480 wide.
constexpr int kFieldMaxRows = 4096;

// 480 x max(16, round(480 x H / W)), halves away from zero, sides below 1
// counting as 1; above kFieldMaxRows rows: max(16, round(480 x kFieldMaxRows
// / (480 x H / W))) x kFieldMaxRows.
render_scale::Size FieldSize(int hostWidth, int hostHeight);

}  // namespace fields
