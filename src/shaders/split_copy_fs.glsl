#version 410 core
// Hands a split pass's result to the framebuffer it was meant for,
// texel for pixel, unchanged.
out vec4 fragColor;
uniform sampler2D src;
uniform ivec2 origin;  // the viewport's lower-left corner

void main()
{
    fragColor = texelFetch(src, ivec2(gl_FragCoord.xy) - origin, 0);
}
