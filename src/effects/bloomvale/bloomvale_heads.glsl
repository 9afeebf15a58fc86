// The flower heads over one pixel, composited over `res` in the order the
// cell grids give: layer 0 first, each layer in ascending row, then column,
// so later heads lie on top. Only pixels where the wide blur exceeds 0.01
// show heads.
//
// A pass before the main pass worked out every cell of both grids
// (bloomvale_cells.glsl) and listed, per 16 x 16 pixel tile, the cells whose
// heads reach into the tile (bloomvale_tiles_fs.glsl): a pixel visits only
// those, wherever the body moved them.
#define BV_TILE_SIZE 16     // pixels per tile side
uniform sampler2D bvCells;  // two texels per cell: (centre, radius, rotation), (petal hash, daisy, offset)
uniform sampler2D bvTiles;  // per tile: count, decorated, cell entries (row x bvTableColumns + column)
uniform int bvTileTexels;   // texels per tile list: head count, decorated, then the cells
uniform int bvTableColumns;
uniform ivec2 bvTileGrid;   // tiles across and up
uniform vec2 bvTargetSize;  // pixels the main pass draws

vec4 flowerHeads(vec4 res, vec2 uv, vec2 P, float px, int pal, float wideBlur)
{
    ivec2 tile = clamp(ivec2(uv * bvTargetSize) / BV_TILE_SIZE, ivec2(0), bvTileGrid - 1);
    int firstTexel = tile.x * bvTileTexels;
    int heads = wideBlur > 0.01 ? int(texelFetch(bvTiles, ivec2(firstTexel, tile.y), 0).x) : 0;
    for (int k = 2; k < heads + 2; ++k) {
        int entry = int(texelFetch(bvTiles, ivec2(firstTexel + k / 4, tile.y), 0)[k % 4]);
        ivec2 at = ivec2(2 * (entry % bvTableColumns), entry / bvTableColumns);
        vec4 head = texelFetch(bvCells, at, 0);               // centre, radius, rotation
        vec4 look = texelFetch(bvCells, at + ivec2(1, 0), 0);  // petal hash, daisy
        res = over(flowerHead(P - head.xy, head.z, look.x, pal, head.w, px, look.y > 0.5), res);
    }
    return res;
}
