#version 410 core
// One direction of the separable field blur. The horizontal pass blurs the
// mask (r) into g (sigma 2 texels) and b (sigma 12, every third texel); the
// vertical pass blurs those g and b. Mask and luma pass through unchanged.
// Built with WHOLE_FRAME for the whole frame's mask, 1 everywhere: both of
// its blurs are 1 as well (each a weighted sum of ones over the same
// weights' sum), so only the pass-through remains.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 dir;        // one texel along the pass direction
uniform float passIndex; // 0 horizontal, 1 vertical

void main()
{
    vec4 c = texture(src, uv);
#ifdef WHOLE_FRAME
    fragColor = vec4(c.r, 1.0, 1.0, c.a);
#else
    bool horizontal = passIndex < 0.5;

    float small = 0.0;
    float smallWeight = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = exp(-float(i * i) / 8.0);
        vec4 s = texture(src, uv + float(i) * dir);
        small += w * (horizontal ? s.r : s.g);
        smallWeight += w;
    }

    float large = 0.0;
    float largeWeight = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float w = exp(-float(i * i) / 32.0);
        vec4 s = texture(src, uv + float(3 * i) * dir);
        large += w * (horizontal ? s.r : s.b);
        largeWeight += w;
    }

    fragColor = vec4(c.r, small / smallWeight, large / largeWeight, c.a);
#endif
}
