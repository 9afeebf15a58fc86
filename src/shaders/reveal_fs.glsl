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
    // Texels past the edge count as the edge texel, as clamped sampling
    // gives. Two gathers take the 2 x 2 blocks to the lower left and the
    // upper right (both hold this texel); the two corners they miss are
    // read alone.
    ivec2 last = textureSize(changedTex, 0) - 1;
    ivec2 here = ivec2(gl_FragCoord.xy);
    vec4 lowerLeft = textureGather(changedTex, uv - 0.5 * texel);
    vec4 upperRight = textureGather(changedTex, uv + 0.5 * texel);
    float centre = texelFetch(changedTex, here, 0).r;
    float n = dot(lowerLeft, vec4(1.0)) + dot(upperRight, vec4(1.0)) - centre +
              texelFetch(changedTex, clamp(here + ivec2(1, -1), ivec2(0), last), 0).r +
              texelFetch(changedTex, clamp(here + ivec2(-1, 1), ivec2(0), last), 0).r;
    float raw = smoothstep(2.5, 5.0, n) * warm;

    ivec2 lastHist = textureSize(histTex, 0) - 1;
    float hb = 0.5 * texelFetch(histTex, here, 0).r +
               0.125 * (texelFetch(histTex, min(here + ivec2(2, 0), lastHist), 0).r +
                        texelFetch(histTex, max(here - ivec2(2, 0), ivec2(0)), 0).r +
                        texelFetch(histTex, min(here + ivec2(0, 2), lastHist), 0).r +
                        texelFetch(histTex, max(here - ivec2(0, 2), ivec2(0)), 0).r);
    float h = max(raw, hb * decay);
    fragColor = vec4(h, raw, 0.0, 1.0);
}
