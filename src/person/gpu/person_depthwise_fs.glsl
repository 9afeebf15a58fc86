// A depthwise convolution's body (after person_tensor.glsl): its kernel and
// stride are uniforms, since its taps unrolled over eight slices make a
// program slow to build.

void accumulate(ivec2 o, out vec4 acc[OUT_SLICES])
{
    startFromBias(acc);
    // Weights: per output slice and tap, one vec4 over its four channels
    // (DepthwiseVec4 in plan/Weights.h).
    ivec2 origin = o * kStride - padding;
    for (int k = 0; k < OUT_SLICES; ++k) {
        for (int ky = 0; ky < kKernel.y; ++ky) {
            for (int kx = 0; kx < kKernel.x; ++kx) {
                acc[k] += readInput(origin + ivec2(kx, ky), outSlice + k) *
                          weight((k * kKernel.y + ky) * kKernel.x + kx);
            }
        }
    }
}
