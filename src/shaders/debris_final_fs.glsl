#version 410 core
// The debris frame's one draw into the host framebuffer: the composite where
// its tile had pieces to visit, elsewhere the effect output as valid
// premultiplied colour (what the composite gives where no piece reaches).
out vec4 fragColor;
uniform sampler2D fxTex;         // the effect output
uniform sampler2D compositeTex;  // the composite, drawn on visited tiles only
uniform sampler2D pieceTiles;    // per tile two texels: the pieces to draw, the shadows to cast
uniform vec2 origin;             // the live viewport's lower-left corner
uniform vec2 viewSize;
uniform int tileSize;

void main()
{
    vec2 pixel = gl_FragCoord.xy - origin;
    ivec2 at = ivec2(pixel);
    ivec2 tile = at / tileSize;
    if (texelFetch(pieceTiles, ivec2(tile.x * 2, tile.y), 0) != vec4(0.0) ||
        texelFetch(pieceTiles, ivec2(tile.x * 2 + 1, tile.y), 0) != vec4(0.0)) {
        fragColor = texelFetch(compositeTex, at, 0);
        return;
    }
    vec4 o = texture(fxTex, pixel / viewSize);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
