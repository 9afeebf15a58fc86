#version 410 core
// The quads of a flat tensor's slices, one instance each: slice i covers
// columns i * outStride .. i * outStride + outWidth - 1 of a target
// outStride * outSlices wide, so a draw shades only the slices' texels
// however far apart the layout puts them.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform int outStride;
uniform int outWidth;
uniform int outSlices;
void main()
{
    float x = float(gl_InstanceID * outStride) + vUV.x * float(outWidth);
    gl_Position = vec4(2.0 * x / float(outStride * outSlices) - 1.0, vPosition.y, 0.0, 1.0);
}
