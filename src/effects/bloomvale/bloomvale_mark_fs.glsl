#version 410 core
// Marks the pixels of decorated tiles: everything else is discarded, and the
// stencil keeps a 1 where a fragment passes.
out vec4 fragColor;
uniform sampler2D tiles;  // the tile lists: slot 1 of each list is 1 for a decorated tile
uniform int tileTexels;   // texels per tile list
const int TILE = 16;      // BV_TILE_SIZE

void main()
{
    ivec2 tile = ivec2(gl_FragCoord.xy) / TILE;
    if (texelFetch(tiles, ivec2(tile.x * tileTexels, tile.y), 0).y < 0.5) discard;
    fragColor = vec4(0.0);
}
