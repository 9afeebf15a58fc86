// A plain convolution's body (after person_tensor.glsl): its kernel and
// stride are built in (KERNEL_W, KERNEL_H, STRIDE_W, STRIDE_H), so its taps
// unroll around the weight loads.

void accumulate(ivec2 o, out vec4 acc[OUT_SLICES])
{
    startFromBias(acc);
    // Weights: per input slice, tap (row-major), output slice and output
    // channel, one vec4 over the slice's four input channels (MatrixVec4 in
    // plan/Weights.h, the order every store keeps).
    ivec2 origin = o * kStride - padding;
    for (int s = 0; s < inSlices; ++s) {
        for (int ky = 0; ky < kKernel.y; ++ky) {
            for (int kx = 0; kx < kKernel.x; ++kx) {
                vec4 x = readInput(origin + ivec2(kx, ky), s);
                int base = ((s * kKernel.y + ky) * kKernel.x + kx) * OUT_SLICES * 4;
                for (int k = 0; k < OUT_SLICES; ++k) {
                    int i = base + 4 * k;
                    acc[k] += x * mat4(weight(i), weight(i + 1), weight(i + 2), weight(i + 3));
                }
            }
        }
    }
}
