#version 410 core
// The refined mask at its own size, the last pass of the guided filter: the
// linear models I -> a I + b of the windows around a texel, averaged on the
// network's tensor grid (mean a in r, mean b in g, row 0 the picture's top)
// and read here with the texture's bilinear filter (clamped at the border),
// applied to the guide I at this texel: the luma of the reduced picture (the
// frame input averaged over the refined texel's footprint, at this target's
// size). The result, clamped to 0..1, goes through a contrast curve:
// smoothstep from curve.x to curve.y.
out vec4 fragColor;
uniform sampler2D reduced;
uniform sampler2D coefficients;
uniform vec2 targetSize;      // the refined size
uniform vec2 curve;

void main()
{
    float guide = dot(texelFetch(reduced, ivec2(gl_FragCoord.xy), 0).rgb, vec3(0.299, 0.587, 0.114));
    vec2 uv = gl_FragCoord.xy / targetSize;
    vec2 model = textureLod(coefficients, vec2(uv.x, 1.0 - uv.y), 0.0).rg;
    float q = clamp(model.r * guide + model.g, 0.0, 1.0);
    fragColor = vec4(smoothstep(curve.x, curve.y, q), 0.0, 0.0, 1.0);
}
