#version 410 core
// Motion history at field resolution: r a fading, slowly spreading trail of
// luma changes, g this frame's raw motion, b this frame's luma.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

// Visible-picture uv to input-texture coordinates, never past the last
// visible texel's centre, so filtering cannot reach a host's padding.
vec2 visibleInputUV(vec2 p)
{
    vec2 lastCentre = maxUV - 0.5 / vec2(textureSize(inputTexture, 0));
    return min(clamp(p, 0.0, 1.0) * maxUV, lastCentre);
}

float lumaOf(vec3 c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

void main()
{
    vec2 o = 0.25 * fieldTexel;
    float lc = 0.0;
    lc += lumaOf(texture(inputTexture, visibleInputUV(uv + vec2(-o.x, -o.y))).rgb);
    lc += lumaOf(texture(inputTexture, visibleInputUV(uv + vec2(o.x, -o.y))).rgb);
    lc += lumaOf(texture(inputTexture, visibleInputUV(uv + vec2(-o.x, o.y))).rgb);
    lc += lumaOf(texture(inputTexture, visibleInputUV(uv + vec2(o.x, o.y))).rgb);
    lc *= 0.25;

    vec4 p = texture(prevTex, uv);
    float thr = 0.14 + (0.012 - 0.14) * sens;
    float raw = smoothstep(thr, 2.5 * thr + 0.02, abs(lc - p.b)) * warm;
    float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r +
                       texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
    float hist = max(raw, (p.r + (nb - p.r) * 0.5) * decay);
    fragColor = vec4(hist, raw, lc, 1.0);
}
