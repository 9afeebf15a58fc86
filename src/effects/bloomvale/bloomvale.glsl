// Bloomvale: the person is recoloured through a palette gradient, flower
// heads grow along the silhouette edge and petals and glitter fall from it.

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
// R: radius, h: the flower's hash vector, pal: palette, rot: rotation,
// px: one pixel in P units, daisy: sparse round-petalled variant.
vec4 flowerHead(vec2 q, float R, vec3 h, int pal, float rot, float px, bool daisy)
{
    vec2 p = rot2(rot) * (q / R);
    float r = length(p);
    if (r > 1.3) return vec4(0.0);

    float aa = 1.5 * px / R;          // anti-aliasing half-width in head units
    float a = atan(p.y, p.x);

    float n  = daisy ? floor(10.0 + 6.0 * h.x) : floor(18.0 + 8.0 * h.x);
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

void main()
{
    vec2 uv = i_uv / maxUV;
    vec2 P = toP(uv);
    float px = PX();
    int pal = int(Palette + 0.5);
    vec4 F = field(uv);
    float body = maskAt(uv);

    // Transparent background: only the person and the decorations show.
    vec4 res = vec4(0.0);

    // Body grading through the palette gradient.
    if (body > 0.001) {
        vec3 s = srcRGB(uv);
        float L = clamp((luma(s) - 0.5) * 1.6 + 0.45, 0.0, 1.0);
        vec3 gr = grad4(L, spal(pal, 0), spal(pal, 1), spal(pal, 2), spal(pal, 3));
        res = outPM(mix(s, gr, Grade), body);
    }

    // Flower heads in the band along the silhouette edge, two grid layers.
    if (F.b > 0.01) {
        for (int layer = 0; layer < 2; ++layer) {
            float fl = float(layer);
            // A host may send sizes below the range; a zero cell would divide by zero.
            float cell = max(Flower_Size, 0.001) * 2.0 * (layer == 0 ? 1.0 : 0.66);
            vec2 id0 = floor(P / cell);
            for (int oy = -1; oy <= 1; ++oy) {
                for (int ox = -1; ox <= 1; ++ox) {
                    vec2 id = id0 + vec2(float(ox), float(oy));
                    vec3 h  = hash32(id + fl * 19.1 + 4.0);
                    vec3 h2 = hash32(id * 1.31 + fl * 7.7 + 1.0);
                    if (h.z > Flower_Density) continue;

                    // Centre, lagging behind the body and flung with it.
                    vec2 c = (id + 0.15 + 0.7 * h.xy) * cell;
                    vec2 cu = toUV(c);
                    c += inertiaP(cu) * 1.3 + bodyVelP(cu) * 0.05 * Inertia;

                    // Presence in the edge band (wide blur near 0.5).
                    float fg = field(toUV(c)).b;
                    float band = 1.0 - abs(fg - 0.5) * 2.0;
                    float thr = 1.0 - Edge_Width;
                    float pres = smoothstep(thr, thr + 0.15, band);
                    if (pres < 0.01) continue;

                    // Size shrinks towards the band's edges and breathes by 4 %.
                    float R = cell * (0.42 + 0.3 * h2.x) * mix(0.6, 1.0, pres)
                            * (1.0 + 0.04 * sin(2.0 * time + 6.3 * h.x));
                    float rot = h2.z * TAU + time * Spin * (h2.y - 0.5);

                    res = over(flowerHead(P - c, R, h2, pal, rot, px, h2.y < 0.22), res);
                }
            }
        }
    }

    // Falling petals and glitter born on the edge band, one cell per layer.
    for (int layer = 0; layer < 2; ++layer) {
        float fl = float(layer);
        float cs = layer == 0 ? 0.06 : 0.042;
        vec2 vel = vec2(Wind * 0.14, -0.11) * Petal_Speed * (layer == 0 ? 1.0 : 1.35);

        vec2 Q = P - vel * time;
        vec2 cid = floor(Q / cs);
        vec3 dh = hash32(cid + fl * 5.3 + 91.0);

        float life = 2.5 + 2.0 * dh.x;
        float age = fract(time / life + dh.y) * life;
        float k = age / life;

        vec2 cur = (cid + 0.4 + 0.2 * dh.xy) * cs + vel * time;
        cur += bodyVelP(toUV(cur)) * 0.25 * Inertia;
        vec2 sway = vec2(sin(1.7 * time + dh.z * TAU), 0.0) * cs * 0.08;

        // Visible only while its starting point lay in the edge band.
        float bf = field(toUV(cur - vel * age)).b;
        float born = smoothstep(0.2, 0.3, bf) * (1.0 - smoothstep(0.7, 0.85, bf))
                   * (dh.z <= Petals ? 1.0 : 0.0)
                   * (Petal_Speed >= 0.001 ? 1.0 : 0.0);
        if (born <= 0.0) continue;

        // Tumbling local frame.
        vec2 lp = rot2(2.5 * time * (dh.x - 0.5) + 6.3 * dh.z) * (P - cur - sway);

        vec3 col;
        float cov;
        if (dh.x < 0.25) {
            // Twinkling glitter spark.
            float d = length(lp);
            cov = exp(-d / (0.035 * cs)) * (0.6 + 0.4 * sin(9.0 * time + 40.0 * dh.y));
            col = mix(spal(pal, 3), vec3(1.0), 0.6);
        } else {
            // Petal ellipse, shaded along its long axis.
            vec2 er = vec2(0.26 * cs, 0.095 * cs) * (0.7 + 0.35 * dh.y);
            float e = length(lp / er);
            float ea = px / er.y;
            cov = 1.0 - smoothstep(1.0 - ea, 1.0 + ea, e);
            if (dh.y < 0.35)      col = spal(pal, BV_PETAL_A);
            else if (dh.y < 0.6)  col = spal(pal, BV_PETAL_B);
            else if (dh.y < 0.8)  col = spal(pal, BV_ACCENT);
            else                  col = vec3(0.2, 0.45, 1.0);
            col *= 0.75 + 0.25 * lp.x / er.x;
        }

        // Fade out over the last quarter of its life.
        res = over(outPM(col, cov * born * (1.0 - smoothstep(0.75, 1.0, k))), res);
    }

    fragColor = safePM(vol3DPM(res, uv, Volume_3D));
}
