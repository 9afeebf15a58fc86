#version 410 core
// Copies the visible part of the input into a history slot, stretched over
// the whole slot.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
void main()
{
    fragColor = texture(inputTexture, uv * maxUV);
}
