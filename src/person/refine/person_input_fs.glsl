#version 410 core
// The person network's input tensor: each texel holds the input picture's
// colour (the frame input reduced to the refined size) averaged over the
// texel's footprint, the whole visible picture stretched over the tensor. Row 0 (the first row in memory) holds the
// picture's top: the network reads rows top down, GL stores them bottom up,
// so this pass flips. The premultiplied colour as it stands (the picture over
// black) in rgb, 0 in alpha. footprintAverage (person_footprint.glsl) is
// inserted in front of this text.
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;       // the visible picture's extent in the input texture
uniform vec2 tensorSize;  // texels of the tensor (this target)

void main()
{
    vec2 visible = max(floor(maxUV * vec2(textureSize(inputTexture, 0)) + 0.5), vec2(1.0));
    vec2 scale = visible / tensorSize;  // picture texels per tensor texel
    vec2 cell = floor(gl_FragCoord.xy);
    // Tensor row r covers picture rows [r, r + 1) * scale counted from the
    // top, which are GL rows [visible - (r + 1) * scale, visible - r * scale).
    vec2 start = vec2(cell.x * scale.x, visible.y - (cell.y + 1.0) * scale.y);
    fragColor = vec4(footprintAverage(inputTexture, start, scale, visible).rgb, 0.0);
}
