#version 410 core
// The vertical half of the guided filter's box means (windows cut at the
// border as in person_box_h_fs.glsl), and what follows from them.
// Without PERSON_OUTPUT the source holds the row means of I, p, I * I and
// I * p; this pass writes the linear model of each window, I -> a I + b:
//   a = cov(I, p) / (var(I) + epsilon), b = mean(p) - a mean(I).
// With PERSON_OUTPUT the source holds the row means of a and b; this pass
// writes the refined mask q = mean(a) I + mean(b), clamped to 0..1, with I
// read from the guide.
out vec4 fragColor;
uniform sampler2D src;
uniform int radius;
#ifdef PERSON_OUTPUT
uniform sampler2D guide;
#else
uniform float epsilon;
#endif

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    int last = textureSize(src, 0).y - 1;
    vec4 sum = vec4(0.0);
    for (int i = -radius; i <= radius; ++i) {
        int y = p.y + i;
        float inside = (y >= 0 && y <= last) ? 1.0 : 0.0;
        sum += inside * texelFetch(src, ivec2(p.x, clamp(y, 0, last)), 0);
    }
    int count = min(p.y + radius, last) - max(p.y - radius, 0) + 1;
    vec4 m = sum / float(count);
#ifdef PERSON_OUTPUT
    float I = texelFetch(guide, p, 0).r;
    fragColor = vec4(clamp(m.r * I + m.g, 0.0, 1.0), 0.0, 0.0, 1.0);
#else
    float variance = max(m.b - m.r * m.r, 0.0);
    float covariance = m.a - m.r * m.g;
    float a = covariance / (variance + epsilon);
    fragColor = vec4(a, m.g - a * m.r, 0.0, 0.0);
#endif
}
