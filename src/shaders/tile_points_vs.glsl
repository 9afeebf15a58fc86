#version 410 core
// One 16 x 16 pixel point per tile of the target (vertex = tile, row by row
// from the bottom; drawn by gpu/VertexlessDraw), for the tiles whose flag is set in either table; a tile
// left out is placed outside the view and draws nothing. The viewport is the
// target's size rounded up to whole tiles, so every tile's centre lies in it
// (a point whose centre is outside is clipped whole); a scissor or the
// target's own size cuts the edge tiles. A table keeps a tile's flag in the
// given channel of its first texel (`texelsPerTile` texels a tile, a row of
// tiles per texel row); a flag is set above 0.5.
uniform sampler2D shownTiles;      // tiles that may show anything
uniform sampler2D markedTiles;     // tiles the first part draws
uniform ivec2 shownAt;             // texels per tile, channel
uniform ivec2 markedAt;
uniform bool everyTileShown;       // no table of shown tiles: every tile is
uniform bool wantShown;            // draw the shown tiles
uniform bool wantMarked;           // draw the marked tiles
uniform ivec2 tilesAcrossUp;       // the viewport in tiles
const int TILE = 16;

bool flagged(sampler2D table, ivec2 at, ivec2 tile)
{
    return texelFetch(table, ivec2(tile.x * at.x, tile.y), 0)[at.y] > 0.5;
}

void main()
{
    ivec2 tile = ivec2(gl_VertexID % tilesAcrossUp.x, gl_VertexID / tilesAcrossUp.x);
    bool drawn = (wantShown && (everyTileShown || flagged(shownTiles, shownAt, tile))) ||
                 (wantMarked && flagged(markedTiles, markedAt, tile));
    vec2 centre = (vec2(tile) + 0.5) / vec2(tilesAcrossUp) * 2.0 - 1.0;
    gl_Position = drawn ? vec4(centre, 0.0, 1.0) : vec4(2.0, 2.0, 0.0, 1.0);
    gl_PointSize = float(TILE);
}
