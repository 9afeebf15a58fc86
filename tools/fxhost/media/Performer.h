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
//
// By default the performer walks in place at the centre. fxhost's render
// input uses PerformerOptions::Walking instead: the figure crosses the
// picture, stops, and later walks back, so an effect's lag and overshoot
// behind a moving body show.
#include <vector>

#include "common/Image.h"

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
  // The walk for a picture `aspect` (width / height) wide, repeating every
  // 8 s: stand left of centre until 0.5 s, walk right by 2.5 s, stand until
  // 5 s, walk back by 7 s, stand. It spans the room the picture leaves
  // beside the body with its arms out (0.43 picture heights each side of its
  // centre): from 0.8 of that room left of centre to all of it right of
  // centre; a picture with no room (portrait) keeps it centred. Each walk
  // speeds up and slows down over 0.3 s at a steady pace in between, so the
  // stops are sudden enough to show an effect's overshoot.
  static PerformerPath Walk(double aspect);

  double OffsetAt(double t) const;
  // Horizontal speed (picture heights per second) at t.
  double SpeedAt(double t) const;

 private:
  std::vector<Key> keys_;  // sorted by time
  double period_ = 0.0;    // > 0: the path repeats with this period (seconds)
  double ramp_ = 0.0;      // > 0: between keys, speed ramps over this long, then holds (else smoothstep)
};

struct PerformerOptions {
  PerformerPath path;
  double stepsPerSecond = 1.6;  // gait: two steps per stride
  double height = 0.8;          // body height in picture heights
  // How far arms, legs and hips swing while the path stands still: 1 walks
  // in place, 0 stands. Moving along the path the swing grows to full at
  // `walkingSpeed` (picture heights per second).
  double standingGait = 1.0;
  double walkingSpeed = 0.25;

  // fxhost's default input: PerformerPath::Walk, swaying gently while it stands.
  static PerformerOptions Walking(double aspect);
  // How far the body swings at time t, 0..1.
  double GaitAt(double t) const;
};

// The performer at time t, width x height pixels.
Image RenderPerformer(double t, unsigned width, unsigned height, const PerformerOptions& options = {});

}  // namespace fxhost
