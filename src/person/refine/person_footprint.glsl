// The box average of a texture over a rectangle of its visible picture, at a
// cost that does not depend on the rectangle's size: PERSON_GROUPS x
// PERSON_GROUPS bilinear taps. Along each axis the texels the rectangle
// touches are cut into PERSON_GROUPS runs of whole texels (the two end texels
// count only as far as the rectangle covers them). A run's tap sits at the
// mean of its texels' centres, each weighted by its covered length, and
// carries the run's covered length as its weight. Bilinear filtering mixes
// two neighbouring texels in any proportion, so a run of one or two texels is
// averaged exactly: the whole average is exact while the rectangle touches at
// most 2 * PERSON_GROUPS texels per axis. A wider run is sampled at its
// centre of mass (exact for a linear ramp, close for anything smooth).
// Needs PERSON_GROUPS defined in front of it.

// The integral over [0, t] of the centre of the texel under each point:
// texel m covers [m, m + 1] and has its centre at m + 0.5.
float footprintCentreIntegral(float t)
{
    float m = floor(t);
    return 0.5 * m * m + (t - m) * (m + 0.5);
}

// One axis of the rectangle [start, start + size], in texels of the picture
// (0 at its first texel's outer edge), which is `visible` texels long. The
// taps are in the same units; they never pass the first or the last visible
// texel's centre, so filtering cannot reach texels beyond the picture.
void footprintAxis(float start, float size, float visible,
                   out float position[PERSON_GROUPS], out float weight[PERSON_GROUPS])
{
    float first = floor(start);
    float touched = ceil(start + size) - first;
    // Relative to the first touched texel, so the integrals stay small numbers.
    float lo = start - first;
    float hi = lo + size;
    for (int i = 0; i < PERSON_GROUPS; ++i) {
        float a = max(lo, floor(float(i) * touched / float(PERSON_GROUPS)));
        float b = min(hi, floor(float(i + 1) * touched / float(PERSON_GROUPS)));
        float covered = max(b - a, 0.0);
        float centre = covered > 1e-6
            ? (footprintCentreIntegral(b) - footprintCentreIntegral(a)) / covered
            : floor(lo) + 0.5;
        position[i] = clamp(first + centre, 0.5, visible - 0.5);
        weight[i] = covered / size;
    }
}

// The average of `image` over [start, start + size] (texels, both axes) of
// its visible picture, `visible` texels large at the texture's lower left.
vec4 footprintAverage(sampler2D image, vec2 start, vec2 size, vec2 visible)
{
    float px[PERSON_GROUPS];
    float wx[PERSON_GROUPS];
    float py[PERSON_GROUPS];
    float wy[PERSON_GROUPS];
    footprintAxis(start.x, size.x, visible.x, px, wx);
    footprintAxis(start.y, size.y, visible.y, py, wy);
    vec2 texel = 1.0 / vec2(textureSize(image, 0));
    vec4 sum = vec4(0.0);
    for (int j = 0; j < PERSON_GROUPS; ++j)
        for (int i = 0; i < PERSON_GROUPS; ++i)
            sum += (wx[i] * wy[j]) * textureLod(image, vec2(px[i], py[j]) * texel, 0.0);
    return sum;
}
