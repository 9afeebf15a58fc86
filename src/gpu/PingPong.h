#pragma once
// Two equal render targets and the index of the newest. A pass reads the
// newest, writes the other and flips. The warm-up counter is 2 after a
// (re)start; a pass sees warm = 1 only once it has counted down to 0.
#include <string>

#include "kit/ffglex/FFGLFBO.h"

struct PingPong {
  ffglex::FFGLFBO targets[2];
  int index = 0;
  int warmup = 2;

  ffglex::FFGLFBO& Newest() { return targets[index]; }
  ffglex::FFGLFBO& Older() { return targets[1 - index]; }
  bool Exists() const { return targets[0].Exists() && targets[1].Exists(); }
  // The pass's warm value for this frame.
  float Warm() const { return warmup == 0 ? 1.0f : 0.0f; }
  // After a pass wrote Older().
  void Advance() {
    index = 1 - index;
    if (warmup > 0) --warmup;
  }
  // Releases both targets and creates them anew; false (with nothing held)
  // on failure. `label` names them in frame captures ("label 0", "label 1").
  bool Recreate(GLuint width, GLuint height, GLenum format, const std::string& label = "pair") {
    Release();
    if (targets[0].Initialise(width, height, format, label + " 0") &&
        targets[1].Initialise(width, height, format, label + " 1"))
      return true;
    Release();
    return false;
  }
  void Release() {
    targets[0].Release();
    targets[1].Release();
  }
};
