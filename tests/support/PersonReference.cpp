/*
 * Evaluates a network layer by layer with plain loops. The network runner keeps one tensor per
 * value index, hands each layer its input tensors and shapes, and stores the result for later
 * layers to read. Within a layer each output element is computed on its own: summed in double,
 * passed through the activation, and only then rounded to float. Sizes and indices are taken from
 * the layer list unchecked, so shapes and weight counts must agree.
 */
#include "PersonReference.h"

#include <algorithm>
#include <cmath>

namespace person_reference {

using person::LayerKind;
using person::Shape;

namespace {

// Flat index with channels fastest: for width 4 and 3 channels, (y 1, x 2, c 1) is (1 * 4 + 2) * 3
// + 1 = 19.
size_t At(const Shape& s, int y, int x, int c) {
  return (static_cast<size_t>(y) * s.width + x) * s.channels + c;
}

}  // namespace

double Activate(person::Activation activation, double x) {
  switch (activation) {
    case person::Activation::kRelu: return std::max(0.0, x);
    // Zero up to -3 and x itself from 3 on; between them x = 1 gives 1 * 4 / 6, about 0.667.
    case person::Activation::kHardSwish: return x * std::min(6.0, std::max(0.0, x + 3.0)) / 6.0;
    case person::Activation::kSigmoid: return 1.0 / (1.0 + std::exp(-x));
    case person::Activation::kNone: break;
  }
  return x;
}

std::vector<float> RunLayer(const person::Layer& layer, const Shape& in, const std::vector<float>& a,
                            const Shape& bShape, const std::vector<float>& b, const Shape& out) {
  std::vector<float> result(static_cast<size_t>(out.height) * out.width * out.channels);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int o = 0; o < out.channels; ++o) {
        double v = 0.0;
        switch (layer.kind) {
          case LayerKind::kConv:
          case LayerKind::kDepthwise: {
            v = layer.bias[static_cast<size_t>(o)];
            for (int ky = 0; ky < layer.kernelH; ++ky)
              for (int kx = 0; kx < layer.kernelW; ++kx) {
                const int iy = y * layer.strideH + ky - layer.padTop;
                const int ix = x * layer.strideW + kx - layer.padLeft;
                // Taps outside the input are skipped, which amounts to zero padding. With padTop
                // 1, the first kernel row of output row 0 falls on row -1 and adds nothing.
                if (iy < 0 || ix < 0 || iy >= in.height || ix >= in.width) continue;
                if (layer.kind == LayerKind::kDepthwise) {
                  // Output channel o reads input channel o alone, so both need the same channel
                  // count. Weights run kernel row, kernel column, channel.
                  v += static_cast<double>(a[At(in, iy, ix, o)]) *
                       layer.weights[(static_cast<size_t>(ky) * layer.kernelW + kx) * in.channels + o];
                } else {
                  // Here the weights run output channel, kernel row, kernel column, input channel,
                  // unlike the depthwise order above.
                  for (int i = 0; i < in.channels; ++i)
                    v += static_cast<double>(a[At(in, iy, ix, i)]) *
                         layer.weights[((static_cast<size_t>(o) * layer.kernelH + ky) * layer.kernelW + kx) *
                                           in.channels + i];
                }
              }
            break;
          }
          case LayerKind::kTransposeConv: {
            // Each output pixel takes one input pixel and one kernel tap, which holds when the
            // kernel size equals the stride and there is no padding. With stride 2, output row 5
            // reads input row 2 with kernel row 1.
            const int iy = y / layer.strideH, ix = x / layer.strideW;
            const int ky = y % layer.strideH, kx = x % layer.strideW;
            v = layer.bias[static_cast<size_t>(o)];
            for (int i = 0; i < in.channels; ++i)
              v += static_cast<double>(a[At(in, iy, ix, i)]) *
                   layer.weights[((static_cast<size_t>(o) * layer.kernelH + ky) * layer.kernelW + kx) * in.channels +
                                 i];
            break;
          }
          case LayerKind::kAdd: v = static_cast<double>(a[At(in, y, x, o)]) + b[At(bShape, y, x, o)]; break;
          case LayerKind::kMul: {
            // A 1 x 1 second input holds one factor per channel, applied across the whole plane;
            // otherwise it is read at the same position as the first.
            const bool gate = bShape.height == 1 && bShape.width == 1;
            v = static_cast<double>(a[At(in, y, x, o)]) * b[gate ? static_cast<size_t>(o) : At(bShape, y, x, o)];
            break;
          }
          case LayerKind::kMean: {
            for (int iy = 0; iy < in.height; ++iy)
              for (int ix = 0; ix < in.width; ++ix) v += a[At(in, iy, ix, o)];
            v /= static_cast<double>(in.height) * in.width;
            break;
          }
          case LayerKind::kResizeBilinear: {
            // Half-pixel centres: the source position of an output centre, taps clamped to the edge.
            const double sy = (y + 0.5) * in.height / out.height - 0.5;
            const double sx = (x + 0.5) * in.width / out.width - 0.5;
            // Doubling 2 rows to 4, output row 0 has sy = -0.25: both taps clamp to row 0, so the
            // weight of 0.75 has no effect. Output row 1 has sy = 0.25 and mixes rows 0 and 1 at
            // 0.75 to 0.25.
            const int y0 = std::max(0, static_cast<int>(std::floor(sy)));
            const int x0 = std::max(0, static_cast<int>(std::floor(sx)));
            const int y1 = std::min(in.height - 1, static_cast<int>(std::ceil(sy)));
            const int x1 = std::min(in.width - 1, static_cast<int>(std::ceil(sx)));
            const double fy = sy - std::floor(sy), fx = sx - std::floor(sx);
            const double top = a[At(in, y0, x0, o)] * (1 - fx) + a[At(in, y0, x1, o)] * fx;
            const double bottom = a[At(in, y1, x0, o)] * (1 - fx) + a[At(in, y1, x1, o)] * fx;
            v = top * (1 - fy) + bottom * fy;
            break;
          }
        }
        result[At(out, y, x, o)] = static_cast<float>(Activate(layer.activation, v));
      }
  return result;
}

std::vector<std::vector<float>> RunNetwork(const person::Network& network, const std::vector<float>& input) {
  std::vector<std::vector<float>> values(network.values.size());
  values[static_cast<size_t>(network.input)] = input;
  static const std::vector<float> kNone;
  // Layers must be listed so that each one's inputs are already computed; a value not yet written
  // is still an empty vector.
  for (const person::Layer& layer : network.layers) {
    const Shape& in = network.values[static_cast<size_t>(layer.input)];
    // A negative input2 means there is no second input, and the layer then gets an empty shape and
    // vector.
    const bool second = layer.input2 >= 0;
    const Shape bShape = second ? network.values[static_cast<size_t>(layer.input2)] : Shape{};
    values[static_cast<size_t>(layer.output)] =
        RunLayer(layer, in, values[static_cast<size_t>(layer.input)],
                 bShape, second ? values[static_cast<size_t>(layer.input2)] : kNone,
                 network.values[static_cast<size_t>(layer.output)]);
  }
  return values;
}

}  // namespace person_reference
