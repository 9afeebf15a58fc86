#version 410 core
// What the main pass's mask can meet in each block of 16 x 16 frame-input
// texels: r the largest alpha, g the largest luma of the stored colour (with
// the luma key only; else 0), b the smallest alpha. Block (i, j) holds texels
// 16 i - 1 to 16 i + 14 across (and likewise up), so the blocks also cover
// the ring of texels one outside the picture that linear filtering blends in
// at its edges. The texels are gathered four at a time through the sampler,
// so what a ring texel outside the texture holds is what the texture's wrap
// mode, whatever the host chose, makes of it.
//
// Built with MASK_CHANNEL 0 over the person mask (in r) instead of the
// input's alpha.
#ifndef MASK_CHANNEL
#define MASK_CHANNEL 3
#endif
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform bool lumaKeyed;
uniform int stripRowShift;  // drawn in strips (gpu/StripPass): the block is the fragment moved back by it
const int BLOCK = 16;

void main()
{
    vec2 size = vec2(textureSize(inputTexture, 0));
    // Texel (x, y)'s 2 x 2 group with (x + 1, y + 1) meets at the corner (x + 1, y + 1).
    vec2 first = vec2((ivec2(gl_FragCoord.xy) - ivec2(0, stripRowShift)) * BLOCK - 1);
    float mostAlpha = -1e30, leastAlpha = 1e30, mostLuma = 0.0;
    for (int y = 0; y < BLOCK; y += 2) {
        for (int x = 0; x < BLOCK; x += 2) {
            vec2 corner = (first + vec2(x, y) + 1.0) / size;
            vec4 a = textureGather(inputTexture, corner, MASK_CHANNEL);
            mostAlpha = max(mostAlpha, max(max(a.x, a.y), max(a.z, a.w)));
            leastAlpha = min(leastAlpha, min(min(a.x, a.y), min(a.z, a.w)));
            if (lumaKeyed) {
                vec4 l = 0.299 * textureGather(inputTexture, corner, 0) +
                         0.587 * textureGather(inputTexture, corner, 1) +
                         0.114 * textureGather(inputTexture, corner, 2);
                mostLuma = max(mostLuma, max(max(l.x, l.y), max(l.z, l.w)));
            }
        }
    }
    fragColor = vec4(mostAlpha, mostLuma, leastAlpha, 1.0);
}
