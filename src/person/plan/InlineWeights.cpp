/*
 * Generates GLSL source as a string; nothing is drawn here. InlineWeightsBlock picks a loop nest
 * by pass kind, fetches weights through the index functions MatrixVec4 and DepthwiseVec4, and
 * prints them with Literal, Vec4 and Mat4. The emitted code relies on names the surrounding shader
 * must define: startFromBias, readInput, kStride, kKernel, padding and OUT_SLICES. Slice index k
 * counts from 0 within the draw.
 */
#include "person/plan/InlineWeights.h"

#include <cstdio>

#include "person/plan/Weights.h"

namespace person {

namespace {

// A float as a GLSL literal that reads back as the same float.
std::string Literal(float value) {
  char text[32];
  // Nine significant digits are enough for any finite float to survive the trip through text.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  std::string literal = text;
  // An exponent already makes a GLSL float, so "1e-05" stays as it is; a bare "3" would be an int.
  if (literal.find_first_of(".en") == std::string::npos) literal += ".0";  // "3" -> "3.0"
  return literal;
}

std::string Vec4(const float (&v)[4]) {
  return "vec4(" + Literal(v[0]) + ", " + Literal(v[1]) + ", " + Literal(v[2]) + ", " + Literal(v[3]) + ")";
}

bool AllZero(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (values[i] != 0.0f) return false;
  return true;
}

// The 4 x 4 block of a plain or transposed convolution from input slice s at
// tap t to the draw's output slice k: column j holds output channel j over
// the input slice's four channels.
void Block(const std::vector<float>& weights, int s, int t, int k, int taps, int perDraw, float (&m)[4][4]) {
  // GLSL matrices are built column by column, so with x on the left, component j of x * m is
  // dot(x, m[j]), the sum for output channel j.
  for (int j = 0; j < 4; ++j)
    for (int c = 0; c < 4; ++c) m[j][c] = weights[static_cast<size_t>(MatrixVec4(s, t, k, j, taps, perDraw)) * 4 + c];
}

std::string Mat4(const float (&m)[4][4]) {
  return "mat4(" + Vec4(m[0]) + ", " + Vec4(m[1]) + ", " + Vec4(m[2]) + ", " + Vec4(m[3]) + ")";
}

}  // namespace

std::string InlineWeightsBlock(const Pass& pass, int sliceBase, int perDraw, const std::vector<float>& weights) {
  const Layer& layer = *pass.layer;
  const int taps = layer.kernelH * layer.kernelW;
  std::string b = "\n// The sums of this draw, its weights written in by the network's builder.\n";
  // acc is an out parameter, undefined on entry, so the bias must be set before any += below.
  b += "void accumulate(ivec2 o, out vec4 acc[OUT_SLICES])\n{\n    startFromBias(acc);\n";
  switch (pass.kind) {
    case PassKind::kConv: {
      b += "    ivec2 origin = o * kStride - padding;\n    vec4 x;\n";
      for (int s = 0; s < pass.read.shape.Slices(); ++s)
        for (int t = 0; t < taps; ++t) {
          std::string statements;
          for (int k = 0; k < perDraw; ++k) {
            float m[4][4];
            Block(weights, s, t, k, taps, perDraw, m);
            if (AllZero(&m[0][0], 16)) continue;
            statements += "    acc[" + std::to_string(k) + "] += x * " + Mat4(m) + ";\n";
          }
          // The read is emitted only once some output slice needs it, so a tap with all-zero
          // blocks costs no texture fetch.
          if (statements.empty()) continue;
          // Taps run row by row: with a 3-wide kernel, t = 5 is column 2, row 1.
          b += "    x = readInput(origin + ivec2(" + std::to_string(t % layer.kernelW) + ", " +
               std::to_string(t / layer.kernelW) + "), " + std::to_string(s) + ");\n" + statements;
        }
      break;
    }
    case PassKind::kDepthwise: {
      b += "    ivec2 origin = o * kStride - padding;\n";
      for (int k = 0; k < perDraw; ++k)
        for (int t = 0; t < taps; ++t) {
          float w[4];
          for (int c = 0; c < 4; ++c) w[c] = weights[static_cast<size_t>(DepthwiseVec4(k, t, taps)) * 4 + c];
          if (AllZero(w, 4)) continue;
          // Each output slice reads the input slice of the same number, hence sliceBase + k for
          // the read but plain k for acc.
          b += "    acc[" + std::to_string(k) + "] += readInput(origin + ivec2(" + std::to_string(t % layer.kernelW) +
               ", " + std::to_string(t / layer.kernelW) + "), " + std::to_string(sliceBase + k) + ") * " + Vec4(w) +
               ";\n";
        }
      break;
    }
    case PassKind::kTransposeConv: {
      // Every tap's product, of which the texel's position within the stride keeps one.
      b += "    ivec2 stride = kStride;\n    ivec2 source = o / stride;\n";
      // With stride 2 and a 2 x 2 kernel, o = (5, 2) gives source (2, 1), within (1, 0) and tap 1.
      b += "    ivec2 within = o - source * stride;\n    int tap = within.y * kKernel.x + within.x;\n    vec4 x;\n";
      // These 0 or 1 factors select the tap by multiplication, so the sums need no branch.
      for (int t = 0; t < taps; ++t) b += "    float on" + std::to_string(t) + " = tap == " + std::to_string(t) + " ? 1.0 : 0.0;\n";
      for (int s = 0; s < pass.read.shape.Slices(); ++s) {
        b += "    x = readInput(source, " + std::to_string(s) + ");\n";
        for (int k = 0; k < perDraw; ++k)
          for (int t = 0; t < taps; ++t) {
            float m[4][4];
            Block(weights, s, t, k, taps, perDraw, m);
            if (AllZero(&m[0][0], 16)) continue;
            b += "    acc[" + std::to_string(k) + "] += on" + std::to_string(t) + " * (x * " + Mat4(m) + ");\n";
          }
      }
      break;
    }
    default:
      break;
  }
  b += "}\n";
  return b;
}

}  // namespace person
