#version 410 core
// The frame input's visible picture reduced to this target's size: each
// texel the picture's colour (premultiplied, as it stands: the picture over
// black) averaged over the texel's footprint, in GL orientation (row 0 the
// picture's bottom). footprintAverage (person_footprint.glsl) is inserted in
// front of this text.
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;       // the visible picture's extent in the input texture
uniform vec2 targetSize;  // texels of this target

void main()
{
    vec2 visible = max(floor(maxUV * vec2(textureSize(inputTexture, 0)) + 0.5), vec2(1.0));
    vec2 scale = visible / targetSize;  // picture texels per target texel
    fragColor = footprintAverage(inputTexture, floor(gl_FragCoord.xy) * scale, scale, visible);
}
