#version 410 core
// The debris composite on tiles no piece reaches: the effect output as valid
// premultiplied colour (what the full composite gives there).
out vec4 fragColor;
uniform sampler2D fxTex;  // the effect output
uniform vec2 origin;      // where the drawn area starts in the framebuffer
uniform vec2 viewSize;    // pixels of the live viewport
uniform bool sameSize;    // the effect output has the viewport's size: texel for pixel

void main()
{
    vec2 pixel = gl_FragCoord.xy - origin;
    vec4 o = sameSize ? texelFetch(fxTex, ivec2(pixel), 0) : texture(fxTex, pixel / viewSize);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
