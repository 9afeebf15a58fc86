// ---------------------------------------------------------------------------
// Common effect library: shared uniforms, accessors, coordinate helpers,
// hashes and noises, input/mask access, 3D relief and premultiplied helpers.
// Relies on resolution, time, inputTexture, Scope, Mask_Source, Luma_Key and
// Inertia being declared earlier in the program.
// ---------------------------------------------------------------------------

uniform vec2 maxUV;            // visible fraction of inputTexture
uniform sampler2D maskField;   // r mask, g soft blur, b wide blur, a masked luma
uniform vec2 fieldTexel;       // one field texel in uv
uniform float beatClock;       // host bars elapsed, fractional
uniform sampler2D motionField; // r motion history, g raw motion, b luma, a 1
uniform sampler2D physField;   // rg body velocity (uv/s), ba spring displacement (uv)
uniform sampler2D stateTex;    // effect memory of the previous frame
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;    // past input frames, newest first
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;      // the effect's low-resolution pre-pass result
uniform sampler2D personMask;  // the person mask over the visible picture, in r (Mask_Source Person)
uniform vec2 preTexel;

#define PI 3.14159265359
#define TAU 6.28318530718

// ---- Field and memory accessors (uv in, coordinate clamped to 0..1) --------

vec4 field(vec2 p)    { return texture(maskField, clamp(p, 0.0, 1.0)); }
vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }
vec2 bodyVel(vec2 p)  { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }
vec4 stateAt(vec2 p)  { return texture(stateTex, clamp(p, 0.0, 1.0)); }
vec4 preAt(vec2 p)    { return texture(preTex, clamp(p, 0.0, 1.0)); }

// Unfiltered texel under p; the index is clamped in float before the integer
// conversion so out-of-range coordinates cannot produce a bad index.
vec4 stateCell(vec2 p)
{
    vec2 sz = vec2(textureSize(stateTex, 0));
    vec2 ix = clamp(floor(p * sz), vec2(0.0), max(sz - 1.0, vec2(0.0)));
    return texelFetch(stateTex, ivec2(ix), 0);
}

vec4 preCell(vec2 p)
{
    vec2 sz = vec2(textureSize(preTex, 0));
    vec2 ix = clamp(floor(p * sz), vec2(0.0), max(sz - 1.0, vec2(0.0)));
    return texelFetch(preTex, ivec2(ix), 0);
}

// Past frame i (0 newest); anything other than 0, 1, 2 reads the oldest slot.
vec4 echoAt(int i, vec2 p)
{
    vec2 q = clamp(p, 0.0, 1.0);
    if (i == 0) return texture(echoTex0, q);
    if (i == 1) return texture(echoTex1, q);
    if (i == 2) return texture(echoTex2, q);
    return texture(echoTex3, q);
}

// ---- Coordinate helpers ----------------------------------------------------
// P space: x scaled by the aspect ratio, picture 1 high.

float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
float PX()     { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }

// Counter-clockwise rotation: (x, y) -> (x c - y s, x s + y c).
mat2 rot2(float a)
{
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

// ---- Hashes (arithmetic only, no trigonometry) ------------------------------

float hash11(float p)
{
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

float hash21(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.xx + q.yz) * q.zy);
}

vec3 hash32(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

// ---- Noises ----------------------------------------------------------------

// 2D value noise in 0..1, smooth (cubic) interpolation of lattice hashes.
float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + vec2(1.0, 0.0));
    float c = hash21(i + vec2(0.0, 1.0));
    float d = hash21(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// Helpers of the simplex noise: modulo 289, permutation polynomial and the
// Taylor approximation of the inverse square root.
vec3 _m289(vec3 x) { return x - floor(x / 289.0) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x / 289.0) * 289.0; }
vec4 _perm(vec4 x) { return _m289((34.0 * x + 1.0) * x); }
vec4 _tis(vec4 r)  { return 1.79284291400159 - 0.85373472095314 * r; }

// 3D simplex noise, roughly -1..1.
float snoise(vec3 v)
{
    const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
    const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);

    // Skewed cell and offset to its first corner.
    vec3 i = floor(v + dot(v, C.yyy));
    vec3 x0 = v - i + dot(i, C.xxx);

    // Which simplex of the cell we are in.
    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g, l.zxy);
    vec3 i2 = max(g, l.zxy);
    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - D.yyy;

    // Corner hashes.
    i = _m289(i);
    vec4 p = _perm(_perm(_perm(
                 i.z + vec4(0.0, i1.z, i2.z, 1.0))
               + i.y + vec4(0.0, i1.y, i2.y, 1.0))
               + i.x + vec4(0.0, i1.x, i2.x, 1.0));

    // Gradients on a 7x7 grid mapped onto an octahedron.
    float n_ = 0.142857142857;
    vec3 ns = n_ * D.wyz - D.xzx;
    vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
    vec4 x_ = floor(j * ns.z);
    vec4 y_ = floor(j - 7.0 * x_);
    vec4 x = x_ * ns.x + ns.yyyy;
    vec4 y = y_ * ns.x + ns.yyyy;
    vec4 h = 1.0 - abs(x) - abs(y);

    vec4 b0 = vec4(x.xy, y.xy);
    vec4 b1 = vec4(x.zw, y.zw);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

    vec3 g0 = vec3(a0.xy, h.x);
    vec3 g1 = vec3(a0.zw, h.y);
    vec3 g2 = vec3(a1.xy, h.z);
    vec3 g3 = vec3(a1.zw, h.w);

    vec4 nrm = _tis(vec4(dot(g0, g0), dot(g1, g1), dot(g2, g2), dot(g3, g3)));
    g0 *= nrm.x;
    g1 *= nrm.y;
    g2 *= nrm.z;
    g3 *= nrm.w;

    // Radial falloff and sum of the corner contributions.
    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(g0, x0), dot(g1, x1), dot(g2, x2), dot(g3, x3)));
}

// Five octaves of value noise, normalised to 0..1.
float fbm2(vec2 p)
{
    float s = 0.0;
    float a = 0.5;
    mat2 r = rot2(0.5);
    for (int o = 0; o < 5; ++o) {
        s += a * vnoise(p);
        p = r * p * 2.03 + 11.7;
        a *= 0.5;
    }
    return s / 0.96875;
}

// Four octaves of simplex noise, remapped to about 0..1.
float fbm3(vec3 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int o = 0; o < 4; ++o) {
        s += a * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        a *= 0.5;
    }
    return 0.5 + 0.5 * s / 0.9375;
}

// ---- Colour, input and mask --------------------------------------------------

float luma(vec3 c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// Premultiplied input at visible-image uv; outside 0..1 repeats the edge.
// Visible-picture uv to input-texture coordinates. Clamped to the last visible
// texel's centre too, so linear filtering never blends in texels beyond the
// picture (a host's padding).
vec2 visibleInputUV(vec2 p)
{
    vec2 lastCentre = maxUV - 0.5 / vec2(textureSize(inputTexture, 0));
    return min(clamp(p, 0.0, 1.0) * maxUV, lastCentre);
}
vec4 srcPM(vec2 p) { return texture(inputTexture, visibleInputUV(p)); }

// Straight input colour; black where the input is (nearly) transparent.
vec3 srcRGB(vec2 p)
{
    vec4 c = srcPM(p);
    return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}

// Full-resolution person mask, following Scope / Mask_Source / Luma_Key.
// Mask source 2 is the whole frame (the code the field pass uses for Full Frame).
float maskAt(vec2 p)
{
    vec4 c = srcPM(p);
    if (Scope < 0.5) return 1.0;
    int m = int(Mask_Source + 0.5);
    // The person mask is read in a loop of one turn or none: a loop that no
    // pixel enters costs nothing, where a branch would fetch for every pixel.
    float person = 0.0;
    for (int i = 0; i < (m == 2 ? 1 : 0); ++i) person = texture(personMask, clamp(p, 0.0, 1.0)).r;
    if (m == 1) {
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        float k = smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(s));
        return c.a < 1e-4 ? 0.0 : k;
    }
    if (m == 2) return c.a < 1e-4 ? 0.0 : person;
    return c.a;
}

// ---- 3D relief -----------------------------------------------------------------

// Lights a straight colour as a rounded body: the soft and wide mask blurs
// form the body height, the silhouette and the image luma add detail. The
// lighting is normalised so that a flat field leaves the colour unchanged.
// The field around uv and its slopes over two texels each way: the body
// height (0.65 wide + 0.35 soft blur), the luma (only well inside the body)
// and the mask. The geometry vol3D and make3DPM light.
struct FieldSlopes
{
    vec4 F;
    vec2 gB;
    vec2 gL;
    vec2 gM;
};

FieldSlopes fieldSlopes(vec2 uv)
{
    vec2 e = 2.0 * fieldTexel;
    vec4 F   = field(uv);
    vec4 Fx1 = field(uv + vec2(e.x, 0.0));
    vec4 Fx0 = field(uv - vec2(e.x, 0.0));
    vec4 Fy1 = field(uv + vec2(0.0, e.y));
    vec4 Fy0 = field(uv - vec2(0.0, e.y));

    vec2 hw = vec2(0.65, 0.35);
    vec2 gB = vec2(dot(Fx1.bg, hw) - dot(Fx0.bg, hw),
                   dot(Fy1.bg, hw) - dot(Fy0.bg, hw));
    vec2 gL = vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a);
    if (F.r < 0.2) gL = vec2(0.0);
    vec2 gM = vec2(Fx1.r - Fx0.r, Fy1.r - Fy0.r);
    return FieldSlopes(F, gB, gL, gM);
}

vec3 vol3D(vec3 col, vec2 uv, float amt)
{
    if (amt <= 0.001) return col;

    FieldSlopes s = fieldSlopes(uv);
    vec4 F = s.F;
    vec3 N = normalize(vec3(-(7.0 * s.gB + 1.2 * s.gM + 1.8 * s.gL), 1.0));
    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
    float flatD = 0.3 + Ld.z;
    float flatS = pow(H.z, 40.0);

    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b);

    vec3 lit = col * dif * ao + (0.6 * col + 0.4) * rim * 0.7 + vec3(0.55 * spc);
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
}

// vol3D for a premultiplied colour.
vec4 vol3DPM(vec4 pm, vec2 uv, float amt)
{
    vec3 s = pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0);
    return vec4(vol3D(s, uv, amt) * pm.a, pm.a);
}

// Central-difference gradient of field channel ch per unit uv (points inwards
// for the mask channels).
vec2 fieldGrad(vec2 p, int ch)
{
    vec2 e = 1.5 * fieldTexel;
    float gx = (field(p + vec2(e.x, 0.0))[ch] - field(p - vec2(e.x, 0.0))[ch]) / (2.0 * e.x);
    float gy = (field(p + vec2(0.0, e.y))[ch] - field(p - vec2(0.0, e.y))[ch]) / (2.0 * e.y);
    return vec2(gx, gy);
}

// ---- Colour ramps and output helpers ---------------------------------------------

// Four-stop ramp over t in 0..1 (stops at 0, 1/3, 2/3, 1).
vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0) return mix(a, b, t);
    if (t < 2.0) return mix(b, c, t - 1.0);
    return mix(c, d, t - 2.0);
}

// 0xRRGGBB -> colour.
vec3 hex(int h)
{
    return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0;
}

// Premultiplied output from a straight colour and a coverage.
vec4 outPM(vec3 c, float a)
{
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// Final guard: NaN/Inf becomes transparent black, otherwise clamp to a valid
// premultiplied colour (rgb never above alpha).
vec4 safePM(vec4 c)
{
    if (any(isnan(c)) || any(isinf(c))) return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    c.rgb = min(c.rgb, vec3(c.a));
    return c;
}

// Premultiplied "over".
vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }
