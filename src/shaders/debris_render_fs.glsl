#version 410 core
// The debris composite, the last draw of a debris frame: the effect output
// with the pieces in front of and behind the body, lit, depth-sorted and
// motion-blurred. A pass before this one marked, per tile of tileSize x
// tileSize pixels, the pieces that can draw on a pixel of the tile and those
// whose contact shadow can (two 96-bit masks, 32 bits per channel); a pixel
// visits only those, drawn pieces in ascending order, which composites
// exactly as visiting all 96 would. Built with DEBRIS_EVERY_PIECE, every
// pixel visits all 96 (the plain loop).
out vec4 fragColor;
uniform sampler2D fxTex;       // the effect output (the effect target)
uniform sampler2D atlasTex;    // the current atlas copy
uniform sampler2D s0Tex;       // current state copies
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform usampler2D pieceTiles;  // per tile two texels: the pieces to draw, the shadows to cast
uniform vec2 viewSize;         // pixels of the live viewport
uniform vec2 origin;           // where the drawn area starts in the framebuffer
uniform int tileSize;
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW;
// The program is built once per shape, with DEBRIS_SHAPE defined to it: a
// SIMD rasteriser runs every branch of a shader, so a program holds only the
// shape it draws.
const int mShape = DEBRIS_SHAPE;

const float DCAM = 2.0;
const vec3 LK = vec3(-0.4472, 0.6202, 0.6202);

float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

vec3 unpm(vec4 c, vec3 d) { return c.a > 1e-3 ? c.rgb / c.a : d; }

float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }

// Pieces in a 96-bit mask (32 bits in each of x, y, z), and the lowest one taken out.
int pieceCount(uvec4 mask) { return bitCount(mask.x) + bitCount(mask.y) + bitCount(mask.z); }

int takeLowest(inout uvec4 mask)
{
    int word = mask.x != 0u ? 0 : (mask.y != 0u ? 1 : 2);
    int bit = findLSB(mask[word]);
    mask[word] &= ~(1u << uint(bit));
    return word * 32 + bit;
}

vec4 atlasAt(vec2 tile, vec2 a) { return texture(atlasTex, (tile + a) / vec2(12.0, 8.0)); }

void main()
{
    vec2 pixel = gl_FragCoord.xy - origin;
    vec2 uv = pixel / viewSize;
    vec4 f = texture(fxTex, uv);
    vec2 P = vec2(uv.x * aspect, uv.y);
    vec2 C = vec2(aspect * 0.5, 0.5);
    vec4 front = vec4(0.0), back = vec4(0.0);
    float floorShadow = 0.0;
    vec3 glowF = vec3(0.0), glowB = vec3(0.0);
    bool shiny = mShape == 1 || mShape == 8;

    // The light around the pixel and the light the floor bounces up, the
    // same for every piece over it.
    vec4 envS = texture(fxTex, uv + vec2(0.05 / aspect, 0.0)) + texture(fxTex, uv - vec2(0.05 / aspect, 0.0)) +
                texture(fxTex, uv + vec2(0.0, 0.05)) + texture(fxTex, uv - vec2(0.0, 0.05));
    vec3 env = unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
    vec3 floorLight = unpm(texture(fxTex, vec2(uv.x, 0.04)), env);

#ifdef DEBRIS_EVERY_PIECE
    uvec4 drawing = uvec4(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u), shading = drawing;
#else
    ivec2 tile = ivec2(pixel) / tileSize;
    uvec4 drawing = texelFetch(pieceTiles, ivec2(tile.x * 2, tile.y), 0);
    uvec4 shading = texelFetch(pieceTiles, ivec2(tile.x * 2 + 1, tile.y), 0);
#endif

    // Contact shadows on the floor under low pieces (the strongest counts).
    int shadowCount = pieceCount(shading);
    for (int visit = 0; visit < shadowCount; ++visit) {
        int i = takeLowest(shading);
        vec4 s0 = texelFetch(s0Tex, ivec2(i, 0), 0);
        float hgt = s0.y - 0.03;
        if (hgt < 0.2 && uv.y < 0.08) {
            float persp = DCAM / max(DCAM + texelFetch(s3Tex, ivec2(i, 0), 0).x, 0.35);
            float cpx = C.x + (s0.x * aspect - C.x) * persp;
            float sz0 = texelFetch(s2Tex, ivec2(i, 0), 0).x * persp;
            float life = texelFetch(s1Tex, ivec2(i, 0), 0).x;
            vec2 sp = vec2(P.x - cpx, (P.y - 0.03) * 5.0);
            floorShadow = max(floorShadow, exp(-dot(sp, sp) / max(sz0 * sz0 * 2.0, 1e-6)) * exp(-max(hgt, 0.0) * 12.0)
                                               * (life >= 0.001 ? 1.0 : 0.0) * 0.5);
        }
    }

    int count = pieceCount(drawing);
    for (int visit = 0; visit < count; ++visit) {
        int i = takeLowest(drawing);
        float fi = float(i);

        vec4 s0 = texelFetch(s0Tex, ivec2(i, 0), 0);
        vec4 s2 = texelFetch(s2Tex, ivec2(i, 0), 0);
        vec4 s3 = texelFetch(s3Tex, ivec2(i, 0), 0);
        float z = s3.x;
        float persp = DCAM / max(DCAM + z, 0.35);
        vec2 cp = C + (vec2(s0.x * aspect, s0.y) - C) * persp;
        vec2 vP = vec2(s0.z * aspect, s0.w) * persp;
        float spd = length(vP);
        float sz0 = s2.x * persp;
        float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;
        vec2 dp0 = P - cp;
        vec4 s1 = texelFetch(s1Tex, ivec2(i, 0), 0);
        float life = s1.x;
        if (dot(dp0, dp0) > ext * ext || life <= 0.0) continue;

        float age = (1.0 - life) * mLife;
        float ph = s2.y;
        float endB = 1.0 - smoothstep(0.0, 0.5, life);
        float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);
        vec2 dp = dp0 - vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph), 0.0) * persp;
        float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
        if (spd > 1e-4 && mShape != 3 && mShape != 6) {
            vec2 e = vP / spd;
            dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
        }
        if (mQuant > 0.5) {
            float q = max(sz, 0.004);
            dp = P - (floor(cp / q) + 0.5) * q;
        }
        float ang = s1.z + (mFlutW > 0.0 ? 0.7 * sin(mFlutW * age + ph * 1.3) : 0.0);
        float tilt = s3.z + (mFlutW > 0.0 ? 0.9 * sin(mFlutW * 0.7 * age + ph) : 0.0);
        float ct = cos(tilt);
        float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
        float ca = cos(ang), sa = sin(ang);
        vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
        vec2 lf = vec2(l.x / fore, l.y);

        vec3 n = normalize(vec3(ca * sin(tilt), sa * sin(tilt), ct));
        float dif = abs(dot(n, LK));
        float backside = ct < 0.0 ? 0.62 : 1.0;
        vec2 tileXY = vec2(float(i % 12), float(i / 12));
        vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
        float m = 0.0, emissive = 0.0, thick = 0.0;
        vec4 c = vec4(0.0);
        float r = length(lf);
        if (mShape == 0) {
            float th = satan(lf.y, lf.x);
            float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
            m = 1.0 - smoothstep(rr - 0.06, rr, r);
            c = atlasAt(tileXY, tuv);
            thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, r) * 0.35;
        } else if (mShape == 1) {
            float nn = 3.0 + floor(fract(ph * 0.37) * 3.0);
            float th = satan(lf.y, lf.x) + ph;
            float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
            m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
            thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, r);
            c = atlasAt(tileXY, tuv);
            c.rgb += 0.3 * thick * c.a;
        } else if (mShape == 2) {
            float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
            m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
            c = atlasAt(tileXY, tuv);
            c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
            c.rgb += vec3(0.12, 0.14, 0.05) * exp(-lf.x * lf.x * 90.0) * c.a;
            thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
        } else if (mShape == 3) {
            vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
            m = 1.0 - smoothstep(0.85, 1.0, length(q));
            vec3 body = unpm(atlasAt(tileXY, vec2(0.5)), vec3(0.6));
            vec3 nd = vec3(0.9 * q, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
            float fr = pow(1.0 - nd.z, 3.0);
            vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr);
            col += vec3(1.0) * pow(max(reflect(-LK, nd).z, 0.0), 50.0) * 1.6;
            c = vec4(col, 0.85 + 0.15 * fr);
        } else if (mShape == 4) {
            float rot = age * (0.6 + 0.4 * fract(ph));
            vec2 o1 = vec2(cos(ph + rot), sin(ph + rot)) * 0.45;
            vec2 o2 = vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot)) * 0.4;
            float rl = length(l);
            m = (exp(-2.2 * rl * rl) + 0.7 * exp(-3.0 * dot(l - o1, l - o1)) + 0.6 * exp(-3.5 * dot(l - o2, l - o2))) * 0.32;
            c = vec4(unpm(atlasAt(tileXY, clamp(l * 0.15 + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
            emissive = mAdditive;
        } else if (mShape == 5) {
            float rl = length(l);
            float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + 5.0 * ph);
            m = (exp(-14.0 * rl * rl) + (exp(-22.0 * abs(l.x)) * exp(-1.5 * l.y * l.y) +
                                         exp(-22.0 * abs(l.y)) * exp(-1.5 * l.x * l.x)) * 0.5) * mix(1.0, tw, mTwinkle);
            c = vec4(mix(unpm(atlasAt(tileXY, vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
            emissive = 1.0;
        } else if (mShape == 6) {
            vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            float len = 1.0 + mStretch * spd * 14.0 + blurLen;
            float along = clamp(q.x / len, -1.0, 0.3);
            m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len))
              * mix(1.0, 0.7 + 0.3 * sin(30.0 * ptime + 7.0 * ph), mTwinkle);
            float cool = smoothstep(0.0, 1.0, age / max(mLife, 1e-3));
            c = vec4(mix(mix(unpm(atlasAt(tileXY, vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8,
                         vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
            emissive = 1.0;
        } else if (mShape == 7) {
            m = 1.0 - smoothstep(0.7, 1.0, length(l));
            c = vec4(unpm(atlasAt(tileXY, vec2(0.5)), vec3(0.7)) * (0.8 + 0.4 * h21(vec2(fi, 3.0))), 1.0);
        } else {
            vec2 lq = dp / sz;
            float box = max(abs(lq.x), abs(lq.y));
            bool hidden = h21(vec2(fi, floor(ptime * 15.0))) < 0.18;
            m = !hidden && box <= 0.7 ? 1.0 : 0.0;
            c = atlasAt(tileXY, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
            thick = box >= 0.55 ? 0.4 : 0.0;
        }

        if (emissive < 0.5 && mShape != 3) {
            vec3 alb = unpm(c, vec3(0.5));
            float nearFloor = exp(-max(s0.y - 0.03, 0.0) * 10.0);
            vec3 floorBounce = floorLight * 0.25 * nearFloor;
            vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + floorBounce * alb;
            col = mix(col, col * 0.55, thick);
            if (shiny) col += vec3(1.0) * pow(max(reflect(-LK, n).z, 0.0), 40.0) * 0.8;
            c = vec4(min(col, vec3(1.0)) * c.a, c.a);
        }
        c.rgb *= 0.72 + 0.56 * fract(ph * 3.17);
        if (mShape == 4) {
            float grow = 1.0 + mExpand * (1.0 - life);
            m /= grow * grow;
        } else if (mShape == 5) {
            float r5 = length(l);
            m += 0.18 / (1.0 + r5 * r5 * 10.0);
        }
        float rb = length(lf);
        float blob = exp(-rb * rb * 1.6) * 0.85;
        m = mix(m, min(m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);
        float dof = clamp(abs(z) * 0.35, 0.0, 0.6);
        m *= 1.0 - dof * 0.35;
        if (z > 0.0) c.rgb *= 1.0 - clamp(z * 0.18, 0.0, 0.45);
        m *= smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3);
        if (m <= 0.001) continue;

        bool inFront = z < -0.05;
        if (emissive > 0.0) {
            if (inFront) glowF += c.rgb * m * emissive;
            else glowB += c.rgb * m * emissive;
            c *= 1.0 - emissive;
        }
        c *= m;
        if (inFront) front = c + front * (1.0 - c.a);
        else back = c + back * (1.0 - c.a);
    }

    vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
    vec4 behind = back + gB * (1.0 - back.a);
    behind += vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 res = f + behind * (1.0 - f.a);
    vec4 infront = front + gF * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
