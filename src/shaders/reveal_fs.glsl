#version 410 core
// Where the picture moves, at input resolution: a texel counts as changed
// when its luma or (weighted 0.8) its alpha changed by thr; at least three
// changed texels of its 3 x 3 neighbourhood make motion. r keeps a soft,
// fading trail, g is this frame's raw motion.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

float lumaOf(vec3 c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

float changed(vec2 q)
{
    vec4 c = texture(curTex, q);
    vec4 d = texture(prevTex, q);
    float difference = max(abs(lumaOf(c.rgb) - lumaOf(d.rgb)), 0.8 * abs(c.a - d.a));
    return difference >= thr ? 1.0 : 0.0;
}

void main()
{
    float n = 0.0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            n += changed(uv + vec2(float(i), float(j)) * texel);
    float raw = smoothstep(2.5, 5.0, n) * warm;
    float hb = 0.5 * texture(histTex, uv).r +
               0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r +
                        texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);
    float h = max(raw, hb * decay);
    fragColor = vec4(h, raw, 0.0, 1.0);
}
