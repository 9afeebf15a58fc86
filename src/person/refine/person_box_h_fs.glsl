#version 410 core
// The horizontal half of the guided filter's box means, on the network's
// tensor grid: the mean over the texels [x - radius, x + radius] of the row
// that lie inside the grid (a window is cut at the border and averages what
// it holds). With PERSON_MOMENTS the means are of the guide I (the luma of
// the network's input, the picture averaged over each tensor texel's
// footprint) and the probability p, both less 0.5, and of their products
// I * I and I * p: moments about the middle of the range, so var(I) and
// cov(I, p) cancel less of them; otherwise of the source's four channels as
// they are.
out vec4 fragColor;
#ifdef PERSON_MOMENTS
uniform sampler2D tensor;       // the network's input: colour in rgb
uniform sampler2D probability;  // the network's output: probability in r
#else
uniform sampler2D src;
#endif
uniform int radius;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
#ifdef PERSON_MOMENTS
    int last = textureSize(tensor, 0).x - 1;
#else
    int last = textureSize(src, 0).x - 1;
#endif
    int first = max(p.x - radius, 0);
    int end = min(p.x + radius, last);
    vec4 sum = vec4(0.0);
    for (int x = first; x <= end; ++x) {
#ifdef PERSON_MOMENTS
        float I = dot(texelFetch(tensor, ivec2(x, p.y), 0).rgb, vec3(0.299, 0.587, 0.114)) - 0.5;
        float P = texelFetch(probability, ivec2(x, p.y), 0).r - 0.5;
        sum += vec4(I, P, I * I, I * P);
#else
        sum += texelFetch(src, ivec2(x, p.y), 0);
#endif
    }
    fragColor = sum / float(end - first + 1);
}
