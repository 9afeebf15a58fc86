#version 410 core
// The guided filter's inputs at the refined size: r the guide I, the luma of
// the frame input averaged over the refined texel's footprint (the
// premultiplied colour as it stands, the picture over black); g the filtering
// input p, the network's probability upsampled bilinearly. footprintAverage
// (person_footprint.glsl) and probabilityAt (person_bilinear.glsl) are
// inserted in front of this text.
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;        // the visible picture's extent in the input texture
uniform sampler2D probability;
uniform ivec2 tensorSize;
uniform vec2 targetSize;   // the refined size

void main()
{
    vec2 visible = max(floor(maxUV * vec2(textureSize(inputTexture, 0)) + 0.5), vec2(1.0));
    vec2 scale = visible / targetSize;  // picture texels per refined texel
    vec3 rgb = footprintAverage(inputTexture, floor(gl_FragCoord.xy) * scale, scale, visible).rgb;
    float guide = dot(rgb, vec3(0.299, 0.587, 0.114));
    float p = probabilityAt(probability, tensorSize, gl_FragCoord.xy / targetSize);
    fragColor = vec4(guide, p, 0.0, 0.0);
}
