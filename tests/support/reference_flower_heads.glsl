// Test-only flower heads: each pixel searches the cells around its own in
// both grids, BV_SEARCH_RADIUS cells each way (1: the 3 x 3 cells a head
// that stays in its cell can reach from; 3: 7 x 7, wide enough for heads the
// body moves up to about two cells), and computes every cell itself. The
// product's table lookup must draw what this draws.
vec4 flowerHeads(vec4 res, vec2 uv, vec2 P, float px, int pal, float wideBlur)
{
    if (wideBlur > 0.01) {
        for (int layer = 0; layer < 2; ++layer) {
            vec2 id0 = floor(P / flowerCellSize(layer));
            for (int oy = -BV_SEARCH_RADIUS; oy <= BV_SEARCH_RADIUS; ++oy) {
                for (int ox = -BV_SEARCH_RADIUS; ox <= BV_SEARCH_RADIUS; ++ox) {
                    FlowerCell f = flowerCell(id0 + vec2(float(ox), float(oy)), layer);
                    if (!f.alive) continue;
                    res = over(flowerHead(P - f.centre, f.radius, f.petalHash, pal, f.rotation, px, f.daisy), res);
                }
            }
        }
    }
    return res;
}
