#pragma once
// A part of the frame that owns GL resources: its programs and targets are
// made at GL initialisation or at first need, and Release frees every one of
// them (the next frame after a release starts the stage afresh). Releasing
// the pipeline walks its stages; there is no other release list.
class Stage {
 public:
  virtual ~Stage() = default;
  virtual void Release() = 0;
};
