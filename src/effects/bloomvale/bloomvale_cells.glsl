// Every flower cell of both grids, once per frame, into a table the main pass
// and the tile pass read. Two texels per cell, layer 0's rows first: the texel
// at column 2k + j of a layer's row r holds part j of the cell
// origin + (k, r) of that layer (in a folded table, k counts from the band's
// first column, and band b's rows follow band b - 1's):
//   part 0: displaced centre (P units), radius, rotation; radius 0 = no head
//   part 1: petal hash, daisy (0 or 1), how far the body moved the centre
uniform ivec2 bvLayerRows;     // rows of layer 0 and of layer 1
uniform ivec2 bvLayerColumns;  // columns of layer 0 and of layer 1
uniform ivec4 bvCellOrigin;    // id of each layer's first cell: layer 0 xy, layer 1 zw
uniform ivec2 bvTableBand;     // a band's cells per row and rows (a table too wide for a texture is folded into bands)

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    int band = texel.y / bvTableBand.y;
    int bandRow = texel.y - band * bvTableBand.y;
    int layer = bandRow < bvLayerRows.x ? 0 : 1;
    int row = bandRow - (layer == 0 ? 0 : bvLayerRows.x);
    int column = band * bvTableBand.x + texel.x / 2;
    ivec2 origin = layer == 0 ? bvCellOrigin.xy : bvCellOrigin.zw;
    int columns = layer == 0 ? bvLayerColumns.x : bvLayerColumns.y;

    FlowerCell f = flowerCell(vec2(origin + ivec2(column, row)), layer);
    if (column >= columns || !f.alive) {
        fragColor = vec4(0.0);
    } else if (texel.x % 2 == 0) {
        fragColor = vec4(f.centre, f.radius, f.rotation);
    } else {
        fragColor = vec4(f.petalHash, f.daisy ? 1.0 : 0.0, f.offset);
    }
}
