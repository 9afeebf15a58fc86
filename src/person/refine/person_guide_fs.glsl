#version 410 core
// The refined mask at its own size, the last pass of the guided filter: the
// linear models I -> a I + b of the windows around a texel, averaged on the
// network's tensor grid (mean a in r, mean b in g, each picture of the batch
// in rows of its own with row 0 its top) and read here with the texture's
// bilinear filter (kept within the picture's rows), applied to the guide I
// at this texel: the luma of the reduced picture (the frame input averaged
// over the refined texel's footprint, at this target's size).
//
// Picture 0 is the whole frame; pictures 1 .. croppedPictures - 1 are crops
// around performers (rects: their place in the frame, in this target's uv).
// Inside a crop its estimate stands, faded out towards the crop's edge into
// the whole frame's, so no seam shows where a crop ends; where crops overlap,
// the larger probability. The result, clamped to 0..1, goes through a
// contrast curve: smoothstep from curve.x to curve.y, into r. The discovery
// picture (when discoveryPicture >= 0: a tile of the frame the tracker looks
// for new people in) is not shown: its estimate goes to g, for the tracker.
out vec4 fragColor;
uniform sampler2D reduced;
uniform sampler2D coefficients;
uniform vec2 targetSize;      // the refined size
uniform vec2 curve;
uniform int croppedPictures;  // the whole frame and the crops
uniform int discoveryPicture; // or -1
uniform int batch;            // the pictures the grid holds
uniform vec4 rects[8];        // (kMaxBatch) per picture: u0, v0, u1, v1 (GL orientation)
uniform float fade;           // the share of a crop's half-size over which it fades out at its edge

// Picture k's estimate at uv (inside its rect), and how far inside it lies (0 at the edge, 1 at fade).
float estimate(int k, vec2 uv, float guide, out float inside)
{
    vec4 r = rects[k];
    vec2 local = (uv - r.xy) / (r.zw - r.xy);
    vec2 edge = min(local, 1.0 - local);
    inside = clamp(2.0 * min(edge.x, edge.y) / fade, 0.0, 1.0);
    vec2 grid = vec2(textureSize(coefficients, 0));
    float rows = grid.y / float(batch);
    float y = clamp(float(k) * rows + (1.0 - local.y) * rows, float(k) * rows + 0.5, float(k + 1) * rows - 0.5);
    vec2 model = textureLod(coefficients, vec2(local.x, y / grid.y), 0.0).rg;
    return clamp(model.r * guide + model.g, 0.0, 1.0);
}

bool within(int k, vec2 uv)
{
    vec4 r = rects[k];
    return all(greaterThanEqual(uv, r.xy)) && all(lessThanEqual(uv, r.zw)) && r.z > r.x && r.w > r.y;
}

void main()
{
    float guide = dot(texelFetch(reduced, ivec2(gl_FragCoord.xy), 0).rgb, vec3(0.299, 0.587, 0.114));
    vec2 uv = gl_FragCoord.xy / targetSize;
    float unused;
    float q = estimate(0, uv, guide, unused);
    float cropped = 0.0, reach = 0.0;
    for (int k = 1; k < croppedPictures; ++k) {
        if (!within(k, uv)) continue;
        float inside;
        float e = estimate(k, uv, guide, inside);
        cropped = max(cropped, e);
        reach = max(reach, inside);
    }
    q = mix(q, cropped, reach);
    float found = 0.0;
    if (discoveryPicture >= 0 && within(discoveryPicture, uv)) found = estimate(discoveryPicture, uv, guide, unused);
    fragColor = vec4(smoothstep(curve.x, curve.y, q), found, 0.0, 1.0);
}
