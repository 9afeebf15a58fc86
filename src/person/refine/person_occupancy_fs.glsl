#version 410 core
// The tracker's coarse grid of the person mask: each texel the mean of a
// block x block square of the mask (r: the mask shown, g: the discovery
// tile's estimate), cut at the mask's edge. GL orientation, as the mask.
out vec4 fragColor;
uniform sampler2D mask;
uniform int block;

void main()
{
    ivec2 size = textureSize(mask, 0);
    ivec2 first = ivec2(gl_FragCoord.xy) * block;
    ivec2 end = min(first + block, size);
    vec2 sum = vec2(0.0);
    for (int y = first.y; y < end.y; ++y)
        for (int x = first.x; x < end.x; ++x) sum += texelFetch(mask, ivec2(x, y), 0).rg;
    vec2 count = vec2(max(end - first, ivec2(1)));
    fragColor = vec4(sum / (count.x * count.y), 0.0, 1.0);
}
