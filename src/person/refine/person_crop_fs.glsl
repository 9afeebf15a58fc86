#version 410 core
// The crops of the person network's batch: picture k of the batch (rows
// k * tensorSize.y on of the tensor) holds crops[k] of the frame input's
// visible picture stretched over tensorSize texels, each texel the picture's
// colour averaged over its footprint, row 0 the crop's top (the network
// reads rows top down; GL stores them bottom up, so this pass flips). Where
// a footprint's centre lies outside the picture the crop is black, as is a
// crop of no size (a slot of the batch with nothing to look at). Picture 0,
// the whole frame, is drawn by the tensor pass; this pass draws the rows
// after it. footprintAverage (person_footprint.glsl) is inserted in front of
// this text.
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;        // the visible picture's extent in the input texture
uniform vec2 tensorSize;   // texels of one picture of the batch
uniform vec4 crops[8];     // (kMaxBatch) per picture: left, top (from the picture's top), width, height, in picture texels

void main()
{
    vec2 visible = max(floor(maxUV * vec2(textureSize(inputTexture, 0)) + 0.5), vec2(1.0));
    vec2 cell = floor(gl_FragCoord.xy);
    int k = int(cell.y / tensorSize.y);
    float row = cell.y - float(k) * tensorSize.y;
    vec4 crop = crops[k];
    vec2 scale = crop.zw / tensorSize;  // picture texels per tensor texel
    // Tensor row r covers the crop's rows [r, r + 1) * scale from its top,
    // which are GL rows visible - top - [(r + 1), r) * scale.
    vec2 start = vec2(crop.x + cell.x * scale.x, visible.y - crop.y - (row + 1.0) * scale.y);
    vec2 centre = start + 0.5 * scale;
    bool inside = crop.z > 0.0 && crop.w > 0.0 && all(greaterThanEqual(centre, vec2(0.0))) && all(lessThan(centre, visible));
    fragColor = inside ? vec4(footprintAverage(inputTexture, start, scale, visible).rgb, 0.0) : vec4(0.0);
}
