// Per screen tile of the main pass, the list of the flower cells whose heads
// reach into it (see bloomvale_tile_search.glsl). A tile's list takes
// bvTileTexels texels in a row: slot 0 holds the head count, slot 1 is 1 when
// the tile has any decoration (a head or a petal), slots 2 to
// 4 bvTileTexels - 1 the cells, as the cell's texel row x cells per table row
// + its cell column in the flower table (slot k: texel k / 4, channel k % 4).
// Heads beyond the list's room are dropped; the room is sized for the most
// heads a tile can meet (with half as many again for heads the body crowds
// together). The count and the flag come from the tile summary; a texel
// searches only when some of its slots hold a head, and only until they do.
uniform sampler2D bvTileSummary;  // per tile: head count, decorated

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    ivec2 tile = ivec2(texel.x / bvTileTexels, texel.y);
    int firstSlot = 4 * (texel.x % bvTileTexels);
    vec2 summary = texelFetch(bvTileSummary, tile, 0).xy;
    int count = int(summary.x);

    // Head n (from 1) lands in slot n + 1: this texel holds heads
    // firstSlot - 1 to firstSlot + 2.
    vec4 slots = vec4(0.0);
    if (count >= max(firstSlot - 1, 1)) {
        vec2 lo, hi;
        tileBox(tile, lo, hi);
        findHeads(lo, hi, firstSlot, min(firstSlot + 2, tileCapacity()), slots);
    }
    if (firstSlot == 0) slots.xy = summary;
    fragColor = slots;
}
