#version 410 core
// One quad per composite tile (six vertices a tile, tiles row by row from
// the bottom; drawn by gpu/VertexlessDraw) covering its pixels of the live
// viewport: the tiles with pieces to visit, or with everyTile all; a tile
// left out collapses to a point and draws nothing.
uniform usampler2D pieceTiles;     // per tile two texels: the pieces to draw, the shadows to cast
uniform vec2 viewSize;             // pixels of the live viewport
uniform int tileSize;
uniform bool everyTile;

// The two triangles of the screen quad, as corners 0 or 1 each way.
const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));

void main()
{
    vec2 unitCorner = kCorners[gl_VertexID % 6];
    int tilesX = textureSize(pieceTiles, 0).x / 2;
    ivec2 tile = ivec2((gl_VertexID / 6) % tilesX, (gl_VertexID / 6) / tilesX);
    bool visited = everyTile || texelFetch(pieceTiles, ivec2(tile.x * 2, tile.y), 0) != uvec4(0u) ||
                   texelFetch(pieceTiles, ivec2(tile.x * 2 + 1, tile.y), 0) != uvec4(0u);
    vec2 corner = min(vec2(tile * tileSize) + unitCorner * float(tileSize), viewSize);
    gl_Position = visited ? vec4(corner / viewSize * 2.0 - 1.0, 0.0, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
