// The first stage of a mean (after person_tensor.glsl): per row and
// channel, the sum over the read's row.

void accumulate(ivec2 o, out vec4 acc[OUT_SLICES])
{
    for (int k = 0; k < OUT_SLICES; ++k) acc[k] = vec4(0.0);
    for (int x = 0; x < readSize.x; ++x)
        for (int k = 0; k < OUT_SLICES; ++k) acc[k] += readInput(ivec2(x, o.y), outSlice + k);
}
