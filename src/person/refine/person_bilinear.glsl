// The network's probability (r of a tensor-sized texture whose row 0 is the
// picture's top) upsampled bilinearly with texel centres at half-texel
// positions and the border texels extended, at a point of the picture in GL
// orientation (0, 0 its bottom-left corner, 1, 1 its top-right). Four
// texelFetch taps mixed here: the result does not depend on the texture's
// filter state nor on the sub-texel precision of a GPU's bilinear filter.
float probabilityAt(sampler2D probability, ivec2 tensorSize, vec2 pictureUV)
{
    vec2 t = vec2(pictureUV.x, 1.0 - pictureUV.y) * vec2(tensorSize) - 0.5;
    vec2 base = floor(t);
    vec2 f = t - base;
    ivec2 lo = clamp(ivec2(base), ivec2(0), tensorSize - 1);
    ivec2 hi = clamp(ivec2(base) + 1, ivec2(0), tensorSize - 1);
    float p00 = texelFetch(probability, ivec2(lo.x, lo.y), 0).r;
    float p10 = texelFetch(probability, ivec2(hi.x, lo.y), 0).r;
    float p01 = texelFetch(probability, ivec2(lo.x, hi.y), 0).r;
    float p11 = texelFetch(probability, ivec2(hi.x, hi.y), 0).r;
    return mix(mix(p00, p10, f.x), mix(p01, p11, f.x), f.y);
}
