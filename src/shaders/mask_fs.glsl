#version 410 core
// Reduces the input to the person field: r coverage, a coverage-weighted luma.
// Four taps at the centres of the field texel's quadrants, clamped to the
// visible picture before they are mapped into the (possibly larger) texture.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;  // 0 alpha, 1 luma key, 2 person, 3 (or any other) whole frame
uniform float lumaKey;
uniform sampler2D personMask;  // the person mask over the visible picture, in r

// Visible-picture uv to input-texture coordinates, never past the last
// visible texel's centre, so filtering cannot reach a host's padding.
vec2 visibleInputUV(vec2 p)
{
    vec2 lastCentre = maxUV - 0.5 / vec2(textureSize(inputTexture, 0));
    return min(clamp(p, 0.0, 1.0) * maxUV, lastCentre);
}

void main()
{
    vec2 o = 0.25 * fieldTexel;
    vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
    int mode = int(maskMode + 0.5);
    // The person mask is read in loops of one turn or none: loops that no
    // texel enters cost nothing, where a branch would fetch for every texel.
    float person[4] = float[4](0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < (mode == 2 ? 4 : 0); ++i) person[i] = texture(personMask, clamp(uv + taps[i], 0.0, 1.0)).r;
    float m = 0.0;
    float l = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec4 c = texture(inputTexture, visibleInputUV(uv + taps[i]));
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        float y = 0.299 * s.r + 0.587 * s.g + 0.114 * s.b;
        float mm;
        if (mode == 0) {
            mm = c.a;
        } else if (mode == 1) {
            mm = c.a < 1e-4 ? 0.0 : smoothstep(lumaKey - 0.04, lumaKey + 0.04, y);
        } else if (mode == 2) {
            mm = c.a < 1e-4 ? 0.0 : person[i];
        } else {
            mm = 1.0;
        }
        m += mm;
        l += y * c.a;
    }
    fragColor = vec4(m / 4.0, 0.0, 0.0, l / 4.0);
}
