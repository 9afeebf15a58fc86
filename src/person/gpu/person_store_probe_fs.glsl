#version 410 core
// Writes one value: read back from a half-float target, it shows whether the
// driver rounds or truncates what it stores.
out vec4 fragColor;
uniform float value;
void main()
{
    fragColor = vec4(value);
}
