#version 410 core
// The debris atlas: 12 x 8 tiles of 32 x 32 texels, piece i in column i mod 12,
// row i div 12. A piece born this frame gets the square of the effect output
// around its spawn point (side twice its size, in frame heights); every other
// tile keeps its picture.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;      // this frame's effect output
uniform sampler2D prevAtlas;  // the current atlas copy
uniform sampler2D s0Tex;      // next copies of states 0 and 2 (just simulated)
uniform sampler2D s2Tex;
uniform float aspect;

void main()
{
    ivec2 tile = ivec2(floor(uv * vec2(12.0, 8.0)));
    int piece = tile.y * 12 + tile.x;
    vec4 s2 = texelFetch(s2Tex, ivec2(piece, 0), 0);
    if (s2.b < 0.5) {
        fragColor = texture(prevAtlas, uv);
        return;
    }
    vec2 loc = fract(uv * vec2(12.0, 8.0)) * 2.0 - 1.0;
    vec2 c = texelFetch(s0Tex, ivec2(piece, 0), 0).xy;
    fragColor = texture(fxTex, c + loc * s2.r * vec2(1.0 / aspect, 1.0));
}
