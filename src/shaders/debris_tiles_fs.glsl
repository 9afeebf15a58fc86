#version 410 core
// Per composite tile (tileSize x tileSize pixels), the pieces a pixel of the
// tile must visit, as two texels side by side: first the pieces that can draw
// there (all three reach shapes touch the tile), then, in the bottom band of the
// frame, those whose contact shadow can. Each a mask of 96 bits, piece i in
// channel i / 32, bit i % 32. Drawn one piece at a time (debris_tiles_vs.glsl)
// and or-ed into the cleared target by the logic op.
flat in int piece;
flat in int shadowMask;
out uvec4 fragColor;
uniform sampler2D pieceReach;  // 96 x 3, see debris_reach_fs.glsl
uniform vec2 viewSize;         // pixels of the live viewport
uniform float aspect;
uniform int tileSize;

// Distance from a point to the interval lo..hi.
float outside(float x, float lo, float hi) { return max(max(lo - x, x - hi), 0.0); }

float distanceSquared(vec2 p, vec2 lo, vec2 hi)
{
    vec2 away = vec2(outside(p.x, lo.x, hi.x), outside(p.y, lo.y, hi.y));
    return dot(away, away);
}

// Whether the segment from c + a0 d to c + a1 d meets the box lo..hi grown
// by r on every side (a little more than the capsule's rounded reach).
bool segmentMeetsBox(vec2 c, vec2 d, float a0, float a1, vec2 lo, vec2 hi, float r)
{
    float t0 = a0, t1 = a1;
    for (int axis = 0; axis < 2; ++axis) {
        float l = lo[axis] - r - c[axis], h = hi[axis] + r - c[axis];
        if (abs(d[axis]) < 1e-12) {
            if (l > 0.0 || h < 0.0) return false;
        } else {
            float u = l / d[axis], v = h / d[axis];
            t0 = max(t0, min(u, v));
            t1 = min(t1, max(u, v));
        }
    }
    return t0 <= t1;
}

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    if ((texel.x & 1) != shadowMask) discard;
    ivec2 tile = ivec2(texel.x / 2, texel.y);
    // The tile's pixel centres: uv and P (aspect space).
    vec2 uvLo = (vec2(tile * tileSize) + 0.5) / viewSize;
    vec2 uvHi = (min(vec2(tile * tileSize + tileSize), viewSize) - 0.5) / viewSize;
    vec2 lo = vec2(uvLo.x * aspect, uvLo.y), hi = vec2(uvHi.x * aspect, uvHi.y);
    vec4 projected = texelFetch(pieceReach, ivec2(piece, 0), 0);  // centre, ext, shadow room
    bool marked;
    if (shadowMask == 0) {
        vec4 drawn = texelFetch(pieceReach, ivec2(piece, 1), 0);    // centre, circle radius, capsule radius
        vec4 capsule = texelFetch(pieceReach, ivec2(piece, 2), 0);  // direction, a0, a1
        marked = projected.z >= 0.0 &&
                 distanceSquared(projected.xy, lo, hi) <= projected.z * projected.z * 1.001 + 1e-9 &&
                 distanceSquared(drawn.xy, lo, hi) <= drawn.z * drawn.z &&
                 segmentMeetsBox(drawn.xy, capsule.xy, capsule.z, capsule.w, lo, hi, drawn.w);
    } else {
        float shadowX = outside(projected.x, lo.x, hi.x);
        float floorRow = outside(0.03, lo.y, hi.y) * 5.0;
        marked = uvLo.y < 0.08 && projected.w >= 0.0 && shadowX * shadowX + floorRow * floorRow <= projected.w;
    }
    if (!marked) discard;
    fragColor = uvec4(0u);
    fragColor[piece / 32] = 1u << uint(piece % 32);
}
