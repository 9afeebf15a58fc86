// The read as it is (after person_tensor.glsl): a value no other pass
// could fold.

void accumulate(ivec2 o, out vec4 acc[OUT_SLICES])
{
    for (int k = 0; k < OUT_SLICES; ++k) acc[k] = readInput(o, outSlice + k);
}
