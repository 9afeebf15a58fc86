#pragma once
// Geometry shared by every analysis field: 480 texels wide, as tall as the
// host viewport's aspect asks (at least 16).
namespace fields {

constexpr int kFieldWidth = 480;

// max(16, round(480 x H / W)), halves away from zero; sides below 1 count as 1.
int FieldHeight(int hostWidth, int hostHeight);

}  // namespace fields
