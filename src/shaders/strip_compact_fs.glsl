#version 410 core
// The copy of a pass drawn in strips (gpu/StripPass) into its own target,
// texel for texel: row r came from row (r / stripRows) * stripPitch + r % stripRows.
out vec4 fragColor;
uniform sampler2D spread;
uniform int stripRows;
uniform int stripPitch;
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    fragColor = texelFetch(spread, ivec2(p.x, p.y / stripRows * stripPitch + p.y % stripRows), 0);
}
