#version 410 core
// The horizontal half of the guided filter's box means: the mean over the
// texels [x - radius, x + radius] of the row that lie inside the target (a
// window is cut at the border and averages what it holds), 2 radius + 1
// fetches per texel whatever the content. With PERSON_MOMENTS the source
// holds the guide I in r and the input p in g, and the means are of I, p,
// I * I and I * p; otherwise of the source's four channels as they are.
out vec4 fragColor;
uniform sampler2D src;
uniform int radius;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    int last = textureSize(src, 0).x - 1;
    vec4 sum = vec4(0.0);
    for (int i = -radius; i <= radius; ++i) {
        int x = p.x + i;
        float inside = (x >= 0 && x <= last) ? 1.0 : 0.0;
        vec4 v = texelFetch(src, ivec2(clamp(x, 0, last), p.y), 0);
#ifdef PERSON_MOMENTS
        v = vec4(v.r, v.g, v.r * v.r, v.r * v.g);
#endif
        sum += inside * v;
    }
    int count = min(p.x + radius, last) - max(p.x - radius, 0) + 1;
    fragColor = sum / float(count);
}
