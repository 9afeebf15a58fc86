#version 410 core
// Copies the scaled main pass into the host framebuffer; linear filtering enlarges it.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main()
{
    fragColor = texture(src, uv);
}
