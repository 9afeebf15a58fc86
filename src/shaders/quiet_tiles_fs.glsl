#version 410 core
// Per 16 x 16 pixel tile of the main pass: 0 where every pixel's mask is
// provably empty (the tile is quiet), 1 where the tile may show anything.
// A pixel's mask reads the frame input with linear filtering at its visible
// uv, moved by the inertia by at most `reach` each way and clamped to the
// picture; the tile is quiet when every texel those reads can blend is empty
// (alpha 0, or with the luma key opaque and darker than the key).
out vec4 fragColor;
uniform sampler2D blocks;   // quiet_blocks_fs.glsl's result
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 targetSize;    // pixels of the main pass
uniform float reach;        // visible-picture uv
uniform bool lumaKeyed;
uniform float lumaBelow;
const int TILE = 16;        // BV_TILE_SIZE
const int BLOCK = 16;
// A tile whose reads span more blocks than this (a tiny main pass of a huge
// input) counts as shown: the search stays bounded.
const int MOST_BLOCKS = 32;

void main()
{
    ivec2 tile = ivec2(gl_FragCoord.xy);
    vec2 picture = maxUV * vec2(textureSize(inputTexture, 0));  // visible texels
    vec2 lo = clamp((vec2(tile * TILE) + 0.5) / targetSize - reach, 0.0, 1.0);
    vec2 hi = clamp((min(vec2(tile * TILE + TILE), targetSize) - 0.5) / targetSize + reach, 0.0, 1.0);
    // Lookup positions in texels (never past the last texel's centre), the
    // texels linear filtering reads there, and one more each way for rounding.
    vec2 qlo = min(lo * picture, picture - 0.5);
    vec2 qhi = min(hi * picture, picture - 0.5);
    ivec2 firstTexel = ivec2(floor(qlo - 0.5)) - 1;
    ivec2 lastTexel = ivec2(floor(qhi - 0.5)) + 2;
    ivec2 lastBlock = textureSize(blocks, 0) - 1;
    ivec2 first = clamp((max(firstTexel, ivec2(-1)) + 1) / BLOCK, ivec2(0), lastBlock);
    ivec2 last = clamp((lastTexel + 1) / BLOCK, ivec2(0), lastBlock);

    // The tile is quiet when every texel is empty the same way: a lookup
    // that blends transparent and opaque texels can round to any colour.
    if (last.x - first.x >= MOST_BLOCKS || last.y - first.y >= MOST_BLOCKS) {
        fragColor = vec4(1.0);
        return;
    }
    float mostAlpha = 0.0, leastAlpha = 1.0, mostLuma = 0.0;
    for (int y = first.y; y <= last.y; ++y) {
        for (int x = first.x; x <= last.x; ++x) {
            vec4 b = texelFetch(blocks, ivec2(x, y), 0);
            mostAlpha = max(mostAlpha, b.r);
            mostLuma = max(mostLuma, b.g);
            leastAlpha = min(leastAlpha, b.b);
        }
    }
    // Alpha at most 0 everywhere: every lookup's alpha is at most 0, so the
    // mask is empty (with the luma key too). Opaque everywhere: a lookup is
    // opaque with at most the brightest texel's luma (and half a level of
    // rounding per channel, which lumaBelow leaves room for).
    bool quiet = mostAlpha <= 0.0 ||
                 (lumaKeyed && leastAlpha == 1.0 && mostAlpha == 1.0 && mostLuma <= lumaBelow);
    fragColor = vec4(quiet ? 0.0 : 1.0);
}
