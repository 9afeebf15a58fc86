#version 410 core
// Full-target quad for the framework passes: position through, 0..1 coordinate as uv.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
