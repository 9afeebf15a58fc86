// Bloomvale's flowers and petals: the palettes, one flower head, one flower
// cell of the two grids along the silhouette edge, and one cell of the two
// falling-petal grids. Shared by the main program and the passes that work
// out every cell and every tile once per frame.

// Palettes, 8 colours each: grade 0..3 (body gradient, dark to light),
// petal A, petal B, centre, accent.
const int BV_PAL[40] = int[40](
    // Fire
    0x1e1111, 0xca200c, 0xf42c0c, 0xf19415, 0xffc400, 0xff8a00, 0x2a1200, 0xe0102a,
    // Rose
    0x100008, 0x8a0f3a, 0xff4d8d, 0xffd1e0, 0xff5c9a, 0xffc2d6, 0x3a0a1a, 0xffffff,
    // Ice
    0x00060f, 0x0a3a7a, 0x3aa0ff, 0xd8f0ff, 0xbfe6ff, 0x6ec6ff, 0x0a1a3a, 0xffffff,
    // Violet
    0x08000f, 0x4a0f8a, 0xa64dff, 0xf0d0ff, 0xffd54a, 0xc77dff, 0x1a0630, 0x7cf0ff,
    // Gold
    0x0a0600, 0x6a4a00, 0xe0b000, 0xfff4c0, 0xffd000, 0xffa800, 0x2a1800, 0xffffff
);

const int BV_PETAL_A = 4;
const int BV_PETAL_B = 5;
const int BV_CENTRE  = 6;
const int BV_ACCENT  = 7;

// Palette colour: row p (palette), column i (0 grade 0 ... 7 accent).
vec3 spal(int p, int i)
{
    return hex(BV_PAL[clamp(p, 0, 4) * 8 + clamp(i, 0, 7)]);
}

// One flower head, premultiplied. q: offset from the centre (P units),
// R: radius, petalHash: picks the petal count, pal: palette, rot: rotation,
// px: one pixel in P units, daisy: sparse round-petalled variant.
// Beyond 1.3 R it is exactly transparent.
vec4 flowerHead(vec2 q, float R, float petalHash, int pal, float rot, float px, bool daisy)
{
    vec2 p = rot2(rot) * (q / R);
    float r = length(p);
    if (r > 1.3) return vec4(0.0);

    float aa = 1.5 * px / R;          // anti-aliasing half-width in head units
    float a = atan(p.y, p.x);

    float n  = daisy ? floor(10.0 + 6.0 * petalHash) : floor(18.0 + 8.0 * petalHash);
    float sh = daisy ? 0.7 : 2.4;     // petal tip sharpness
    float cr = daisy ? 0.26 : 0.42;   // centre radius
    float k = a / TAU * n;

    // Back petals (long).
    float pf1 = fract(k) - 0.5;
    float pr1 = pow(max(cos(pf1 * PI), 0.0), sh);
    float e1 = mix(cr + 0.04, 1.0, pr1);
    float out1 = 1.0 - smoothstep(e1 - aa, e1 + aa, r);

    // Front petals (shorter, offset by half a petal).
    float pf2 = fract(k + 0.5) - 0.5;
    float pr2 = pow(max(cos(pf2 * PI), 0.0), sh);
    float e2 = mix(cr + 0.04, 0.84, pr2);
    float out2 = 1.0 - smoothstep(e2 - aa, e2 + aa, r);

    // Centre disc.
    float cen = 1.0 - smoothstep(cr - aa, cr + aa, r);

    vec3 petA = spal(pal, BV_PETAL_A);
    vec3 petB = spal(pal, BV_PETAL_B);
    vec3 acc  = spal(pal, BV_ACCENT);
    vec3 pA = daisy ? acc : petA;
    vec3 pB = daisy ? mix(acc, vec3(1.0), 0.25) : petB;
    float base = smoothstep(cr, cr + 0.35, r);

    vec3 c1 = pB * (0.7 + 0.3 * base)
                 * (0.8 + 0.2 * smoothstep(0.0, 0.2, e1 - r))
                 * (0.85 + 0.15 * cos(2.0 * PI * pf1));
    vec3 c2 = pA * (0.75 + 0.3 * base)
                 * (0.75 + 0.25 * smoothstep(0.0, 0.2, e2 - r))
                 * (0.85 + 0.15 * cos(2.0 * PI * pf2))
            + 0.15 * pow(pr2, 6.0) * smoothstep(0.6, 0.84, r);   // sheen at the tips

    // Seeded centre: two crossing families of logarithmic spirals (21 and 34).
    float lr = log(r + 0.015);
    float seeds = 0.5 + 0.5 * sin(21.0 * a + 48.0 * lr) * sin(34.0 * a - 48.0 * lr);
    vec3 cc = spal(pal, BV_CENTRE);
    vec3 c3 = mix(0.35 * cc, 2.2 * cc + vec3(0.08, 0.04, 0.0), smoothstep(0.35, 0.85, seeds));
    c3 *= 0.75 + 0.5 * smoothstep(0.6 * cr, cr, r);   // lighter towards the rim
    // A daisy gets a plain petal-coloured centre (replaces the whole seeded
    // colour, rim lightening included).
    if (daisy) c3 = mix(petA, petB, 0.5 * seeds);

    vec4 res = vec4(c1 * out1, out1);
    res = over(vec4(c2 * out2, out2), res);
    res = over(vec4(c3 * cen, cen), res);

    // Contact shadow just outside the back petals.
    float shd = (1.0 - smoothstep(e1, e1 + 0.15, r)) * (1.0 - out1) * 0.35;
    return over(res, vec4(0.0, 0.0, 0.0, shd));
}

// The flower grids: layer 0 has cells of 2 x bvFlowerSize P units, layer 1
// 0.66 times that. bvFlowerSize is "Flower_Size" held within its range, so
// the per-cell table stays a bounded size.
uniform float bvFlowerSize;

float flowerCellSize(int layer)
{
    return bvFlowerSize * 2.0 * (layer == 0 ? 1.0 : 0.66);
}

// What one cell draws this frame: a head at `centre` (moved with the body)
// with `radius` and `rotation`, or nothing when `alive` is false.
struct FlowerCell {
    bool alive;
    vec2 centre;
    vec2 offset;      // how far the body moved the centre
    float radius;
    float rotation;
    float petalHash;  // picks the petal count
    bool daisy;
};

FlowerCell flowerCell(vec2 id, int layer)
{
    FlowerCell f;
    f.alive = false;
    f.centre = vec2(0.0);
    f.offset = vec2(0.0);
    f.radius = 0.0;
    f.rotation = 0.0;
    f.petalHash = 0.0;
    f.daisy = false;

    float fl = float(layer);
    float cell = flowerCellSize(layer);
    vec3 h  = hash32(id + fl * 19.1 + 4.0);
    vec3 h2 = hash32(id * 1.31 + fl * 7.7 + 1.0);
    if (h.z > Flower_Density) return f;

    // Centre, lagging behind the body and flung with it.
    vec2 c0 = (id + 0.15 + 0.7 * h.xy) * cell;
    vec2 cu = toUV(c0);
    vec2 c = c0 + (inertiaP(cu) * 1.3 + bodyVelP(cu) * 0.05 * Inertia);

    // Presence in the edge band (wide blur near 0.5).
    float fg = field(toUV(c)).b;
    float band = 1.0 - abs(fg - 0.5) * 2.0;
    float thr = 1.0 - Edge_Width;
    float pres = smoothstep(thr, thr + 0.15, band);
    if (pres < 0.01) return f;

    f.alive = true;
    f.centre = c;
    f.offset = c - c0;
    // Size shrinks towards the band's edges and breathes by 4 %.
    f.radius = cell * (0.42 + 0.3 * h2.x) * mix(0.6, 1.0, pres)
             * (1.0 + 0.04 * sin(2.0 * time + 6.3 * h.x));
    f.rotation = h2.z * TAU + time * Spin * (h2.y - 0.5);
    f.petalHash = h2.x;
    f.daisy = h2.y < 0.22;
    return f;
}

// The falling petals: two grids of cells that scroll with the fall, one
// petal or glitter spark per cell.
float petalCellSize(int layer)
{
    return layer == 0 ? 0.06 : 0.042;
}

// Fall velocity in P units per second (negative y falls down the picture).
vec2 petalVelocity(int layer)
{
    return vec2(Wind * 0.14, -0.11) * Petal_Speed * (layer == 0 ? 1.0 : 1.35);
}

struct Petal {
    vec3 dh;     // the cell's hashes
    float k;     // age / life
    vec2 cur;    // position, moved with the body
    vec2 sway;
    float born;  // > 0 only while its starting point lay in the edge band
};

// The petal of cell cid (in the grid scrolled by the fall) at this time.
Petal petalCell(vec2 cid, int layer)
{
    float fl = float(layer);
    float cs = petalCellSize(layer);
    vec2 vel = petalVelocity(layer);
    Petal p;
    p.dh = hash32(cid + fl * 5.3 + 91.0);
    vec3 dh = p.dh;

    float life = 2.5 + 2.0 * dh.x;
    float age = fract(time / life + dh.y) * life;
    p.k = age / life;

    vec2 cur = (cid + 0.4 + 0.2 * dh.xy) * cs + vel * time;
    cur += bodyVelP(toUV(cur)) * 0.25 * Inertia;
    p.cur = cur;
    p.sway = vec2(sin(1.7 * time + dh.z * TAU), 0.0) * cs * 0.08;

    // Visible only while its starting point lay in the edge band.
    float bf = field(toUV(cur - vel * age)).b;
    p.born = smoothstep(0.2, 0.3, bf) * (1.0 - smoothstep(0.7, 0.85, bf))
           * (dh.z <= Petals ? 1.0 : 0.0)
           * (Petal_Speed >= 0.001 ? 1.0 : 0.0);
    return p;
}
