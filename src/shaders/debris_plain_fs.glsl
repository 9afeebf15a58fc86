#version 410 core
// The debris composite where no piece reaches: the effect output, as valid
// premultiplied colour (what the full composite gives there).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;

void main()
{
    vec4 o = texture(fxTex, uv);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
