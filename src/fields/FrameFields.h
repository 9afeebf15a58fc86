#pragma once
// What the analysis stages hand to the stages after them in a frame: the
// frame input the effect reads (the host's or the stabilised one) and the
// newest fields, with their texel size. Built once per frame.
#include <GL/glew.h>

namespace fields {

struct FrameFields {
  GLuint frameInput = 0;   // inputTexture
  int frameInputWidth = 0, frameInputHeight = 0;  // its allocation, in texels
  float maxU = 1.0f, maxV = 1.0f;  // the visible part of the frame input
  GLuint maskField = 0;    // the newest smoothed field
  GLuint motionField = 0;  // the newest motion field; 0 for effects that handle motion themselves
  GLuint physField = 0;    // the newest physics field
  float fieldTexelX = 0.0f, fieldTexelY = 0.0f;
  GLuint personMask = 0;   // the person mask (r over the visible picture); 0 when the frame has none
  int personMaskWidth = 0, personMaskHeight = 0;
};

}  // namespace fields
