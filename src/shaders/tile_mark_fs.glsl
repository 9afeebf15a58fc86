#version 410 core
// The marks of a split pass write only the stencil.
out vec4 fragColor;
void main()
{
    fragColor = vec4(0.0);
}
