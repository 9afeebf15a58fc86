// A squeeze-excite pair's body (after person_tensor.glsl), at 1 x 1 into a
// flat output: a 1x1 convolution of HIDDEN_SLICES slices with
// SQUEEZE_ACTIVATION of the read (a mean), then this fragment's slice of the
// 1x1 convolution of its output. The squeeze's rows of weights are from
// `squeezeRow` on.

void accumulate(ivec2 o, out vec4 acc[OUT_SLICES])
{
    startFromBias(acc);
    // The squeeze, whole: its bias, then per input slice of the read (a
    // mean, worked out once) its four columns into every hidden slice.
    vec4 hidden[HIDDEN_SLICES];
    for (int j = 0; j < HIDDEN_SLICES; ++j) hidden[j] = texelFetch(weightTex, ivec2(0, squeezeRow + j), 0);
    for (int s = 0; s < inSlices; ++s) {
        vec4 x = readInput(ivec2(0), s);
        for (int j = 0; j < HIDDEN_SLICES; ++j) {
            ivec2 row = ivec2(1 + 4 * s, squeezeRow + j);
            hidden[j] += x * mat4(texelFetch(weightTex, row, 0), texelFetch(weightTex, row + ivec2(1, 0), 0),
                                  texelFetch(weightTex, row + ivec2(2, 0), 0), texelFetch(weightTex, row + ivec2(3, 0), 0));
        }
    }
    // This fragment's slice of the excitation, from every hidden slice.
    for (int j = 0; j < HIDDEN_SLICES; ++j) {
        vec4 x = activateBy(hidden[j], SQUEEZE_ACTIVATION);
        int i = 4 * j;
        acc[0] += x * mat4(weight(i), weight(i + 1), weight(i + 2), weight(i + 3));
    }
}
