#version 410 core
// The tile masks are drawn piece by piece, into a target of two texels per
// tile: instance i < 96 covers the draw texels of the tiles around the box
// in which piece i may draw, instance 96 + i the shadow texels of the tiles
// its contact shadow may reach. A dead piece, or one without a shadow,
// collapses to a point. The fragment shader decides tile by tile.
layout(location = 1) in vec2 vUV;  // the quad's corner, 0 or 1 each way
flat out int piece;
flat out int shadowMask;
uniform sampler2D pieceReach;      // 96 x 3, see debris_reach_fs.glsl
uniform vec2 viewSize;             // pixels of the live viewport
uniform ivec2 tileCount;
uniform float aspect;
uniform int tileSize;

// The tiles holding pixels lo..hi (aspect space), one more on every side.
vec4 tilesAround(vec2 lo, vec2 hi)
{
    vec2 scale = vec2(viewSize.x / aspect, viewSize.y) / float(tileSize);
    vec2 first = clamp(floor(lo * scale) - 1.0, vec2(0.0), vec2(tileCount - 1));
    vec2 last = clamp(floor(hi * scale) + 1.0, vec2(0.0), vec2(tileCount - 1));
    return vec4(first, last);
}

void main()
{
    piece = gl_InstanceID % 96;
    shadowMask = gl_InstanceID / 96;
    vec4 projected = texelFetch(pieceReach, ivec2(piece, 0), 0);  // centre, ext, shadow room
    vec4 drawn = texelFetch(pieceReach, ivec2(piece, 1), 0);      // centre, circle radius, capsule radius
    bool covers;
    vec4 range;
    if (shadowMask == 0) {
        vec2 lo = max(projected.xy - projected.z, drawn.xy - drawn.z);
        vec2 hi = min(projected.xy + projected.z, drawn.xy + drawn.z);
        covers = projected.z >= 0.0 && all(lessThanEqual(lo, hi));
        range = tilesAround(lo, hi);
    } else {
        float room = sqrt(max(projected.w, 0.0));
        covers = projected.w >= 0.0;
        range = tilesAround(vec2(projected.x - room, 0.0), vec2(projected.x + room, 0.08));
    }
    // Texel columns 2 x + shadowMask of the tiles in range.
    vec2 corner = mix(vec2(range.x * 2.0 + float(shadowMask), range.y), vec2(range.z * 2.0 + 2.0, range.w + 1.0), vUV);
    vec2 target = vec2(tileCount.x * 2, tileCount.y);
    gl_Position = covers ? vec4(corner / target * 2.0 - 1.0, 0.0, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
