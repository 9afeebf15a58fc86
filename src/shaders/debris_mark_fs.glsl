#version 410 core
// Marks the pixels of composite tiles that have pieces to visit; the others
// are discarded (they get the plain composite).
out vec4 fragColor;
uniform sampler2D pieceTiles;  // per 16 x 16 tile: a 96-bit mask of the pieces to visit

void main()
{
    if (texelFetch(pieceTiles, ivec2(gl_FragCoord.xy) / 16, 0) == vec4(0.0)) discard;
    fragColor = vec4(0.0);
}
