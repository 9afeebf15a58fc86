#version 410 core
// The vertical half of the guided filter's box means on the tensor grid
// (windows cut at the border as in person_box_h_fs.glsl), and what follows
// from them.
// With PERSON_COEFFICIENTS the source holds the row means of I, p, I * I and
// I * p (I and p less 0.5); this pass writes the linear model of each
// window, I -> a I + b (I and p as they are):
//   a = cov(I, p) / (var(I) + epsilon), b = mean(p) - a mean(I).
// Otherwise the source holds row means (of a and b) and this pass writes
// the window means.
out vec4 fragColor;
uniform sampler2D src;
uniform int radius;
uniform int pictureRows;  // a batch's pictures lie one above the other, each this many rows: windows stay in their own
#ifdef PERSON_COEFFICIENTS
uniform float epsilon;
#endif

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    int picture = p.y / pictureRows;
    int last = min(textureSize(src, 0).y, (picture + 1) * pictureRows) - 1;
    int first = max(p.y - radius, picture * pictureRows);
    int end = min(p.y + radius, last);
    vec4 sum = vec4(0.0);
    for (int y = first; y <= end; ++y)
        sum += texelFetch(src, ivec2(p.x, y), 0);
    vec4 m = sum / float(end - first + 1);
#ifdef PERSON_COEFFICIENTS
    float variance = max(m.b - m.r * m.r, 0.0);
    float covariance = m.a - m.r * m.g;
    float a = covariance / (variance + epsilon);
    fragColor = vec4(a, (m.g + 0.5) - a * (m.r + 0.5), 0.0, 0.0);
#else
    fragColor = vec4(m.rg, 0.0, 0.0);
#endif
}
