#version 410 core
// Per 16 x 16 pixel tile of the debris composite, the pieces a pixel of the
// tile must visit: those whose reach (the composite's `ext`) touches the tile,
// and in the bottom band of the frame those whose contact shadow does. A mask
// of 96 bits, 24 per channel, piece i in channel i / 24, bit i % 24.
out vec4 fragColor;
uniform sampler2D s0Tex;   // current state copies
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform vec2 viewSize;     // pixels of the live viewport
uniform float lastDt;
uniform float aspect;
uniform float mStretch, mExpand, mFlutA;

const float DCAM = 2.0;
const int TILE = 16;

// Distance from a point to the interval lo..hi.
float outside(float x, float lo, float hi) { return max(max(lo - x, x - hi), 0.0); }

void main()
{
    ivec2 tile = ivec2(gl_FragCoord.xy);
    // The tile's pixel centres: uv and P (aspect space).
    vec2 uvLo = (vec2(tile * TILE) + 0.5) / viewSize;
    vec2 uvHi = (min(vec2(tile * TILE + TILE), viewSize) - 0.5) / viewSize;
    vec2 lo = vec2(uvLo.x * aspect, uvLo.y), hi = vec2(uvHi.x * aspect, uvHi.y);
    vec2 C = vec2(aspect * 0.5, 0.5);
    uvec4 marked = uvec4(0u);
    for (int i = 0; i < 96; ++i) {
        vec4 s0 = texelFetch(s0Tex, ivec2(i, 0), 0);
        float life = texelFetch(s1Tex, ivec2(i, 0), 0).x;
        float size = texelFetch(s2Tex, ivec2(i, 0), 0).x;
        float z = texelFetch(s3Tex, ivec2(i, 0), 0).x;
        float persp = DCAM / max(DCAM + z, 0.35);
        vec2 cp = C + (vec2(s0.x * aspect, s0.y) - C) * persp;
        float spd = length(vec2(s0.z * aspect, s0.w) * persp);
        float sz0 = size * persp;
        float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;
        vec2 away = vec2(outside(cp.x, lo.x, hi.x), outside(cp.y, lo.y, hi.y));
        bool reaches = life > 0.0 && dot(away, away) <= ext * ext * 1.001 + 1e-9;
        // The shadow's gaussian is exactly 0 beyond 104 of its exponent units.
        float shadowRoom = max(sz0 * sz0 * 2.0, 1e-6) * 104.0;
        vec2 sp = vec2(away.x, outside(0.03, lo.y, hi.y) * 5.0);
        bool shades = life >= 0.001 && s0.y - 0.03 < 0.2 && uvLo.y < 0.08 && dot(sp, sp) <= shadowRoom;
        if (reaches || shades) marked[i / 24] |= 1u << uint(i % 24);
    }
    fragColor = vec4(marked);
}
