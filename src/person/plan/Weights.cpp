/*
 * Reorders a layer's stored weights into the vec4 order that the draws read. DrawWeights fills a
 * block for a run of output slices, and AppendFlatRows calls it one slice at a time to build rows
 * of equal length with the bias in front. Both work in groups of four channels and leave zeros
 * past the last channel.
 */
#include "person/plan/Weights.h"

namespace person {

std::vector<float> DrawWeights(const Pass& pass, const Shape& out, int sliceBase, int perDraw) {
  const Layer& layer = *pass.layer;
  const int taps = layer.kernelH * layer.kernelW;
  std::vector<float> data;
  if (pass.kind == PassKind::kDepthwise) {
    data.assign(static_cast<size_t>(perDraw) * taps * 4, 0.0f);
    for (int k = 0; k < perDraw; ++k)
      for (int t = 0; t < taps; ++t)
        for (int c = 0; c < 4; ++c) {
          // With 6 output channels, slice 1 covers channels 4 to 7: 4 and 5 are copied, 6 and 7
          // keep their zeros.
          const int channel = (sliceBase + k) * 4 + c;
          if (channel < out.channels)
            data[static_cast<size_t>(DepthwiseVec4(k, t, taps)) * 4 + c] =
                layer.weights[static_cast<size_t>(t * out.channels + channel)];
        }
    return data;
  }
  const int inChannels = pass.read.shape.channels;
  const int inSlices = pass.read.shape.Slices();
  data.assign(static_cast<size_t>(inSlices) * taps * perDraw * 16, 0.0f);
  for (int s = 0; s < inSlices; ++s)
    for (int t = 0; t < taps; ++t)
      for (int k = 0; k < perDraw; ++k)
        for (int j = 0; j < 4; ++j)
          for (int c = 0; c < 4; ++c) {
            const int o = (sliceBase + k) * 4 + j;
            const int i = s * 4 + c;
            // The source runs by output channel, then tap, then input channel, so the input
            // channel varies fastest.
            if (o < out.channels && i < inChannels)
              data[static_cast<size_t>(MatrixVec4(s, t, k, j, taps, perDraw)) * 4 + c] =
                  layer.weights[(static_cast<size_t>(o) * taps + t) * inChannels + i];
          }
  return data;
}

void AppendFlatRows(const Pass& part, const Shape& partOut, int rowVec4, std::vector<float>& rows) {
  for (int slice = 0; slice < partOut.Slices(); ++slice) {
    const size_t rowStart = rows.size();
    for (int j = 0; j < 4; ++j) {
      const int o = slice * 4 + j;
      rows.push_back(o < partOut.channels ? part.layer->bias[static_cast<size_t>(o)] : 0.0f);
    }
    const std::vector<float> weights = DrawWeights(part, partOut, slice, 1);
    rows.insert(rows.end(), weights.begin(), weights.end());
    // Pads the row; rowVec4 must be at least 1 plus the slice's weight vec4s, or this would cut
    // weights off.
    rows.resize(rowStart + static_cast<size_t>(4 * rowVec4), 0.0f);
  }
}

}  // namespace person
