#pragma once
// When to (re)make a target that follows the frame: only when the wanted
// size or format differs from the one it was made at, and, for targets that
// remember failures, not again for a size and format that could not be made
// (until they change or the owner forgets).
#include <GL/glew.h>

struct TargetShape {
  int width = 0, height = 0;
  GLenum format = 0;
  bool operator==(const TargetShape& other) const {
    return width == other.width && height == other.height && format == other.format;
  }
  bool operator!=(const TargetShape& other) const { return !(*this == other); }
};

class RemakeOnChange {
 public:
  enum class Step { Keep, Make, KnownFailure };

  // What to do for `wanted`, given whether the target exists now.
  Step Check(const TargetShape& wanted, bool exists) const {
    if (exists && wanted == made) return Step::Keep;
    if (failed.width > 0 && wanted == failed) return Step::KnownFailure;
    return Step::Make;
  }
  void Made(const TargetShape& shape) { made = shape; }
  void Failed(const TargetShape& shape) {
    made = {};
    failed = shape;
  }
  void Forget() { made = failed = {}; }
  const TargetShape& Current() const { return made; }

 private:
  TargetShape made;
  TargetShape failed;
};
