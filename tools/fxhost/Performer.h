#pragma once
// Performer: fxhost's built-in input, a dancer cut out of the background the
// way a keyed camera feed arrives: a humanoid silhouette (head, neck, torso,
// arms and legs as tapered capsules) walking in place with swinging arms and
// legs and a slight sway, premultiplied RGBA with alpha 0 around it and a
// one-pixel anti-aliased edge. Inside, a striped shirt, trousers and skin
// with round shading, so luma varies across the body.
//
// The picture is a pure function of the time, the size and the options.
// Lengths are in picture heights (the picture is 1 high); the body is about
// 0.8 high, standing on y = 0.08, horizontally centred plus the path offset.
#include <vector>

#include "Image.h"

namespace fxhost {

// Where the performer stands over time: the horizontal offset of the body
// from the picture centre, in picture heights. Between two keys the offset
// eases in and out (smoothstep); before the first key and after the last it
// holds. No keys: centred for ever.
class PerformerPath {
 public:
  struct Key {
    double time;    // seconds
    double offset;  // picture heights, positive to the right
  };

  PerformerPath() = default;
  explicit PerformerPath(std::vector<Key> keys);
  static PerformerPath Centred() { return PerformerPath(); }

  double OffsetAt(double t) const;
  // Horizontal speed (picture heights per second) at t.
  double SpeedAt(double t) const;

 private:
  std::vector<Key> keys_;  // sorted by time
};

struct PerformerOptions {
  PerformerPath path;
  double stepsPerSecond = 1.6;  // gait: two steps per stride
  double height = 0.8;          // body height in picture heights
};

// The performer at time t, width x height pixels.
Image RenderPerformer(double t, unsigned width, unsigned height, const PerformerOptions& options = {});

}  // namespace fxhost
