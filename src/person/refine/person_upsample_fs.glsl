#version 410 core
// The network's probability drawn bilinearly into a target of any size, in
// GL orientation (the tensor's row 0 is the picture's top; the target's row 0
// its bottom): the unrefined mask. probabilityAt (person_bilinear.glsl) is
// inserted in front of this text.
out vec4 fragColor;
uniform sampler2D probability;
uniform ivec2 tensorSize;
uniform vec2 targetSize;

void main()
{
    fragColor = vec4(probabilityAt(probability, tensorSize, gl_FragCoord.xy / targetSize), 0.0, 0.0, 1.0);
}
