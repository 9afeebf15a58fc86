// A transposed convolution's body (after person_tensor.glsl), its kernel as
// large as the stride: each output takes one input texel and the tap its
// position within the stride picks.

void accumulate(ivec2 o, out vec4 acc[OUT_SLICES])
{
    startFromBias(acc);
    // Weights as for a plain convolution (MatrixVec4 in plan/Weights.h).
    ivec2 stride = kStride;
    ivec2 source = o / stride;
    ivec2 tap = o - source * stride;
    int t = tap.y * kKernel.x + tap.x;
    for (int s = 0; s < inSlices; ++s) {
        vec4 x = readInput(source, s);
        int base = (s * kKernel.y * kKernel.x + t) * OUT_SLICES * 4;
        for (int k = 0; k < OUT_SLICES; ++k) {
            int i = base + 4 * k;
            acc[k] += x * mat4(weight(i), weight(i + 1), weight(i + 2), weight(i + 3));
        }
    }
}
