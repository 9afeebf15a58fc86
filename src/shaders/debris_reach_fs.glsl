#version 410 core
// Per piece, where the composite can be changed by it, in aspect space (x in
// frame heights). Three shapes, each of which holds every pixel the piece
// draws: the composite's own reach test (`ext` around the projected centre);
// around the centre of the drawn shape (flutter, or the pixel grid, moved
// in), the circle beyond which the shape, its end-of-life blob and its halo
// stay at or below the composite's 0.001 cutoff; and, for shapes drawn
// longer along the motion (motion blur, droplets, sparks), a capsule along
// the motion, narrower than that circle. Each keeps a small margin over its
// exact size. And the contact shadow's reach on the floor.
// Texel (i, 0): projected centre, ext (negative: not live), shadow room (negative: none).
// Texel (i, 1): shape centre, circle radius, capsule radius.
// Texel (i, 2): motion direction, capsule from centre + a0 * direction to centre + a1 * direction.
out vec4 fragColor;
uniform sampler2D s0Tex;   // current state copies
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float lastDt;
uniform float aspect;
uniform float mLife, mStretch, mExpand, mTwinkle, mQuant, mFlutA, mFlutW;
uniform int mShape;

const float DCAM = 2.0;
const float CUTOFF = 0.001;  // the composite skips a piece whose coverage is not above this

void main()
{
    int i = int(gl_FragCoord.x);
    vec4 s0 = texelFetch(s0Tex, ivec2(i, 0), 0);
    vec4 s1 = texelFetch(s1Tex, ivec2(i, 0), 0);
    vec4 s2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    float z = texelFetch(s3Tex, ivec2(i, 0), 0).x;
    vec2 C = vec2(aspect * 0.5, 0.5);
    float persp = DCAM / max(DCAM + z, 0.35);
    vec2 cp = C + (vec2(s0.x * aspect, s0.y) - C) * persp;
    vec2 vP = vec2(s0.z * aspect, s0.w) * persp;
    float spd = length(vP);
    float sz0 = s2.x * persp;
    float life = s1.x;
    if (gl_FragCoord.y < 1.0) {
        float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;
        // The contact shadow: beyond 18 of its exponent units it stays below
        // 0.5 exp(-18) < 1e-8, which no 8-bit or half-float framebuffer holds.
        bool shades = life >= 0.001 && s0.y - 0.03 < 0.2;
        float shadowRoom = shades ? max(sz0 * sz0 * 2.0, 1e-6) * 18.0 : -1.0;
        fragColor = vec4(cp, life > 0.0 ? ext : -1.0, shadowRoom);
        return;
    }

    // The composite's per-piece quantities.
    float age = (1.0 - life) * mLife;
    float ph = s2.y;
    float endB = 1.0 - smoothstep(0.0, 0.5, life);
    float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);
    float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
    float dof = clamp(abs(z) * 0.35, 0.0, 0.6);
    // Coverage = (m + mix to the blob) * fade <= (m + 0.35 endB blob) * fade.
    float fade = (1.0 - 0.85 * endB) * (1.0 - dof * 0.35) * smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3);
    // Shape and blob each get part of the cutoff (shapes that end at a hard
    // edge need none); 0.9 of it in all, for rounding.
    float budget = 0.9 * CUTOFF / max(fade, 1e-30);
    bool hardEdge = mShape <= 3 || mShape >= 7;
    float shapeShare = hardEdge ? 0.0 : budget * 0.5;
    float blobShare = budget - shapeShare;

    // The shape's radius in its local units (l = the pixel's offset / sz).
    float twinkle = abs(1.0 - mTwinkle) + abs(mTwinkle);  // bounds mix(1, tw, mTwinkle) for tw in 0..1
    bool stretchedAlongMotion = mShape == 3 || mShape == 6;
    float shapeR;
    if (mShape == 0) shapeR = 0.94;
    else if (mShape == 1) shapeR = 0.82;
    else if (mShape == 2) shapeR = 1.085;
    else if (mShape == 3) shapeR = 1.0 + mStretch * spd * 8.0 + blurLen;
    else if (mShape == 4) {
        float grow = 1.0 + mExpand * (1.0 - life);
        float peak = 0.736 / (grow * grow);  // 0.32 (1 + 0.7 + 0.6): all three puffs at once
        shapeR = peak > shapeShare ? 0.45 + sqrt(log(peak / shapeShare) / 2.2) : 0.45;
    } else if (mShape == 5) {
        // Core and cross stay below 2 twinkle exp(-1.5 r^2), the halo is 0.18 / (1 + 10 r^2).
        float cross = 2.0 * twinkle > 0.5 * shapeShare ? sqrt(log(4.0 * twinkle / shapeShare) / 1.5) : 0.0;
        float halo = sqrt(max(0.36 / shapeShare - 1.0, 0.0) / 10.0);
        shapeR = max(cross, halo);
    } else if (mShape == 6) {
        float len = 1.0 + mStretch * spd * 14.0 + blurLen;
        float across = twinkle > shapeShare ? sqrt(log(twinkle / shapeShare) / 6.0) : 0.0;
        shapeR = sqrt(len * len + across * across);
    } else if (mShape == 7) shapeR = 1.0;
    else shapeR = 0.99;  // the block: 0.7 either way
    // The blob, 0.85 exp(-1.6 rb^2) with rb >= |l|.
    float blobPeak = 0.35 * endB * 0.85;
    float blobR = blobPeak > blobShare ? sqrt(log(blobPeak / blobShare) / 1.6) : 0.0;

    // Back to aspect space. Motion blur squeezes the offset along the motion
    // by 1 + blurLen before the shape sees it: the circle grows by that, the
    // capsule only lengthwise. Droplets and sparks are drawn along the motion
    // themselves: shapeR is their length, the capsule has their width.
    bool quantised = mQuant > 0.5;
    bool squeezed = !quantised && !stretchedAlongMotion && spd > 1e-4;
    float reachR = max(shapeR, blobR);
    float radius = reachR * sz * (squeezed ? 1.0 + blurLen : 1.0);
    vec2 along = spd > 1e-4 ? vP / spd : vec2(0.0, mShape == 3 ? -1.0 : 1.0);
    float capsuleR = radius, a0 = 0.0, a1 = 0.0;
    if (squeezed) {
        capsuleR = reachR * sz;
        a1 = reachR * sz * blurLen;
        a0 = -a1;
    } else if (!quantised && mShape == 3) {
        float len = 1.0 + mStretch * spd * 8.0 + blurLen;
        capsuleR = max(1.0, blobR) * sz;
        a1 = (len - 1.0) * sz;
        a0 = -a1;
    } else if (!quantised && mShape == 6) {
        float len = 1.0 + mStretch * spd * 14.0 + blurLen;
        float across = twinkle > shapeShare ? sqrt(log(twinkle / shapeShare) / 6.0) : 0.0;
        capsuleR = max(across, blobR) * sz;
        a0 = -len * sz;
        a1 = 0.3 * len * sz;
    }
    vec2 centre;
    if (quantised) {
        // The block sits on the grid cell of cp: within q / sqrt(2) of cp.
        // Not the cell itself, which a rounding step could put one cell over.
        float q = max(sz, 0.004);
        centre = cp;
        radius += 0.7072 * q;
        capsuleR = radius;
    } else {
        centre = cp + vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph), 0.0) * persp;
    }
    if (gl_FragCoord.y < 2.0) fragColor = vec4(centre, radius * 1.01 + 1e-5, capsuleR * 1.01 + 1e-5);
    else fragColor = vec4(along, a0 * 1.01, a1 * 1.01);
}
