#version 410 core
// Per-texel derivatives of the flow signal (three quarters soft mask, one
// quarter luma) for the body-velocity pass: the spatial gradient by central
// differences, per unit uv, and the change since the previous frame, per
// second. Differences are linear in the signal, so the flow pass can sample
// this target with filtering between texels and get what differencing the
// filtered signal there would give; each window position then costs one read.
// The target has 3 more texels on every side than the field, for window
// positions past the field's edge: there the clamped signal is differenced
// as well, as the flow pass would see it.
out vec4 fragColor;
uniform sampler2D fieldTex;  // r mask, g soft, b wide, a luma
uniform sampler2D physVTex;  // b soft, a luma of the frame before
uniform vec2 fieldTexel;
uniform float dt;

float signalNow(vec2 p)
{
    vec4 f = texture(fieldTex, p);
    return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
    vec2 e = fieldTexel;
    vec2 uv = (gl_FragCoord.xy - 3.0) * e;
    vec4 v = texture(physVTex, uv);
    vec2 g = vec2((signalNow(uv + vec2(e.x, 0.0)) - signalNow(uv - vec2(e.x, 0.0))) / (2.0 * e.x),
                  (signalNow(uv + vec2(0.0, e.y)) - signalNow(uv - vec2(0.0, e.y))) / (2.0 * e.y));
    float t = (signalNow(uv) - (0.75 * v.b + 0.25 * v.a)) / dt;
    fragColor = vec4(g, t, 0.0);
}
