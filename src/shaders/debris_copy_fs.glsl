#version 410 core
// The debris frame's one draw into the host framebuffer: the composite target,
// texel for pixel, as valid premultiplied colour (where the effect output was
// copied in unchanged, this is what the composite gives there).
out vec4 fragColor;
uniform sampler2D src;
uniform ivec2 origin;  // the viewport's lower-left corner

void main()
{
    vec4 o = texelFetch(src, ivec2(gl_FragCoord.xy) - origin, 0);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
