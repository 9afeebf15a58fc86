#version 410 core
// One quad per composite tile (instance = tile, row by row from the bottom)
// covering its pixels of the live viewport: the tiles with pieces to visit,
// or with everyTile all; a tile left out collapses to a point and draws
// nothing.
layout(location = 1) in vec2 vUV;  // the quad's corner, 0 or 1 each way
uniform usampler2D pieceTiles;     // per tile two texels: the pieces to draw, the shadows to cast
uniform vec2 viewSize;             // pixels of the live viewport
uniform int tileSize;
uniform bool everyTile;

void main()
{
    int tilesX = textureSize(pieceTiles, 0).x / 2;
    ivec2 tile = ivec2(gl_InstanceID % tilesX, gl_InstanceID / tilesX);
    bool visited = everyTile || texelFetch(pieceTiles, ivec2(tile.x * 2, tile.y), 0) != uvec4(0u) ||
                   texelFetch(pieceTiles, ivec2(tile.x * 2 + 1, tile.y), 0) != uvec4(0u);
    vec2 corner = min(vec2(tile * tileSize) + vUV * float(tileSize), viewSize);
    gl_Position = visited ? vec4(corner / viewSize * 2.0 - 1.0, 0.0, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
