#pragma once
// Frame-size decisions of the pipeline, as pure functions.
namespace render_scale {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size& other) const { return width == other.width && height == other.height; }
};

// Scale factor of the main pass for a live viewport: option 1 "Full" 1.0,
// 2 "75%" 0.75, 3 "50%" 0.5; anything else (including "Auto" and a missing
// or unreadable value) keeps the pass near 3840 x 2160 pixels.
double Factor(bool hasSetting, float renderScaleSetting, int width, int height);

// round(side x factor) in float, halves away from zero (no minimum).
int ScaledSide(int side, double factor);

// max(16, round(side x factor)) per side, rounding halves away from zero.
Size ScaledOutput(int width, int height, double factor);

// History slots and the state image: each side max(8, round(side x scale));
// above 1920 x 1080 pixels both sides shrink by the square root of the
// excess, truncated, at least 8.
Size ServiceSize(int liveWidth, int liveHeight, float scale);

// The generic inertia moves its low-pass to the field above 4,000,000 pixels.
bool IsLargeOutput(bool genericInertia, Size scaled);

}  // namespace render_scale
