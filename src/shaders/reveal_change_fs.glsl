#version 410 core
// Whether each texel of the stabilised input changed since the previous
// frame: its luma or (weighted 0.8) its alpha by at least thr. Worked out
// once per texel here, so the reveal pass only counts its 3 x 3 neighbours.
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float thr;

float lumaOf(vec3 c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

void main()
{
    ivec2 here = ivec2(gl_FragCoord.xy);
    vec4 c = texelFetch(curTex, here, 0);
    vec4 d = texelFetch(prevTex, here, 0);
    float difference = max(abs(lumaOf(c.rgb) - lumaOf(d.rgb)), 0.8 * abs(c.a - d.a));
    fragColor = vec4(difference >= thr ? 1.0 : 0.0);
}
