// Bloomvale: the person is recoloured through a palette gradient, flower
// heads grow along the silhouette edge and petals and glitter fall from it.
// The flower code (palettes, heads, cells, petals) and flowerHeads come in
// front of this text. Built with BV_PLAIN defined it draws no decorations (for
// pixels that have none), with BV_FLAT no relief (for Volume_3D at most 0.001).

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

#ifndef BV_PLAIN
    // Flower heads in the band along the silhouette edge.
    res = flowerHeads(res, uv, P, px, pal, F.b);

    // Falling petals and glitter born on the edge band, one cell per layer.
    for (int layer = 0; layer < 2; ++layer) {
        float cs = petalCellSize(layer);
        vec2 cid = floor((P - petalVelocity(layer) * time) / cs);
        Petal petal = petalCell(cid, layer);
        vec3 dh = petal.dh;
        float born = petal.born;
        if (born <= 0.0) continue;

        // Tumbling local frame.
        vec2 lp = rot2(2.5 * time * (dh.x - 0.5) + 6.3 * dh.z) * (P - petal.cur - petal.sway);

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
        res = over(outPM(col, cov * born * (1.0 - smoothstep(0.75, 1.0, petal.k))), res);
    }
#endif

#ifdef BV_FLAT
    // Built for frames whose Volume_3D is at most 0.001, where the relief changes nothing.
    fragColor = safePM(vol3DPM(res, uv, 0.0));
#else
    fragColor = safePM(vol3DPM(res, uv, Volume_3D));
#endif
}
