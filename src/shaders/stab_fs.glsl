#version 410 core
// Steadies the input's alpha over time at input resolution. Small alpha
// changes move by at least amin per frame, large ones pass at once; pixels
// fading out keep their last straight colour instead of darkening. Built with
// STAB_SAME_SIZE when the input is exactly the target's size: each pixel then
// reads its own texels, without filtering (the same values, for less work),
// and may be drawn tile by tile.
#ifndef STAB_SAME_SIZE
in vec2 uv;
#endif
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
#ifdef STAB_SAME_SIZE
    vec4 c = texelFetch(inputTexture, ivec2(gl_FragCoord.xy), 0);
    vec4 p = texelFetch(prevTex, ivec2(gl_FragCoord.xy), 0);
#else
    vec4 c = texture(inputTexture, uv);
    vec4 p = texture(prevTex, uv);
#endif
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float as = warm > 0.5 ? p.a + (c.a - p.a) * k : c.a;
    vec3 colour = vec3(0.0);
    if (c.a > 0.02) {
        colour = c.rgb / c.a;
    } else if (p.a > 1e-3) {
        colour = p.rgb / p.a;
    }
    fragColor = vec4(colour * as, as);
}
