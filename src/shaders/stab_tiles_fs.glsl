#version 410 core
// Per 16 x 16 tile of the stabilised pair (the input the pair's size, read
// texel for pixel): r 1 when the stabilisation must draw the tile, g 1 when
// the element it writes will be transparent black there. A pixel whose
// input alpha is at most 0 comes out transparent black when the previous
// element is transparent black there too, or during the warm-up (which
// takes the input's alpha as it is); the 8-bit element holds that as 0. A
// tile that comes out transparent black over an element that already is
// needs no drawing. NaN alpha counts as alpha.
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D newestZero;  // g: where the newest element is transparent black
uniform sampler2D olderZero;   // g: where the element written now is
uniform bool newestKnown;      // whether newestZero describes the newest element
uniform bool olderKnown;
uniform float warm;
uniform int stripRowShift;  // drawn in strips (gpu/StripPass): the tile is the fragment moved back by it
const int TILE = 16;

void main()
{
    ivec2 tile = ivec2(gl_FragCoord.xy) - ivec2(0, stripRowShift);
    vec2 size = vec2(textureSize(inputTexture, 0));
    // Texels (x, y) to (x + 1, y + 1) meet at the corner (x + 1, y + 1).
    // Corners past the texture read what its wrap mode gives, which can only
    // make a tile drawn that need not be.
    vec2 first = vec2(tile * TILE);
    bool inputEmpty = true;
    for (int y = 0; y < TILE; y += 2) {
        for (int x = 0; x < TILE; x += 2) {
            vec4 a = textureGather(inputTexture, (first + vec2(x, y) + 1.0) / size, 3);
            inputEmpty = inputEmpty && a.x <= 0.0 && a.y <= 0.0 && a.z <= 0.0 && a.w <= 0.0;
        }
    }
    bool newestEmpty = newestKnown && texelFetch(newestZero, tile, 0).g > 0.5;
    bool olderEmpty = olderKnown && texelFetch(olderZero, tile, 0).g > 0.5;
    bool comesOutEmpty = inputEmpty && (warm < 0.5 || newestEmpty);
    fragColor = vec4(comesOutEmpty && olderEmpty ? 0.0 : 1.0, comesOutEmpty ? 1.0 : 0.0, 0.0, 1.0);
}
