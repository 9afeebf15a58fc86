#version 410 core
// Where the picture moves, at input resolution: at least three changed texels
// (see reveal_change_fs.glsl) in a texel's 3 x 3 neighbourhood make motion.
// r keeps a soft, fading trail, g is this frame's raw motion.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D changedTex;  // r: 1 where the texel changed, else 0
uniform sampler2D histTex;
uniform vec2 texel;
uniform float decay;
uniform float warm;

void main()
{
    // Neighbours past the edge count as the edge texel, as clamped sampling would.
    ivec2 last = textureSize(changedTex, 0) - 1;
    ivec2 here = ivec2(gl_FragCoord.xy);
    float n = 0.0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            n += texelFetch(changedTex, clamp(here + ivec2(i, j), ivec2(0), last), 0).r;
    float raw = smoothstep(2.5, 5.0, n) * warm;
    float hb = 0.5 * texture(histTex, uv).r +
               0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r +
                        texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);
    float h = max(raw, hb * decay);
    fragColor = vec4(h, raw, 0.0, 1.0);
}
