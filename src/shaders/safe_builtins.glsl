// Safe replacements for GLSL built-ins that can produce NaN or infinity.
// Effect and library calls of smoothstep, normalize, sqrt, pow, atan, log2 and
// log are renamed to these fx versions when the program is assembled. This
// block itself is inserted verbatim, so the plain built-ins below stay plain.

// pow: the base is kept strictly positive (pow of a negative base is undefined).
float fxPow(float x, float y) { return pow(max(x, 1e-30), y); }
vec2  fxPow(vec2 x, vec2 y)   { return pow(max(x, vec2(1e-30)), y); }
vec3  fxPow(vec3 x, vec3 y)   { return pow(max(x, vec3(1e-30)), y); }
vec4  fxPow(vec4 x, vec4 y)   { return pow(max(x, vec4(1e-30)), y); }

// sqrt: negative arguments read as 0.
float fxSqrt(float x) { return sqrt(max(x, 0.0)); }
vec2  fxSqrt(vec2 x)  { return sqrt(max(x, vec2(0.0))); }
vec3  fxSqrt(vec3 x)  { return sqrt(max(x, vec3(0.0))); }
vec4  fxSqrt(vec4 x)  { return sqrt(max(x, vec4(0.0))); }

// Logarithms: the argument is kept strictly positive.
float fxLog(float x)  { return log(max(x, 1e-30)); }
vec3  fxLog(vec3 x)   { return log(max(x, vec3(1e-30))); }
float fxLog2(float x) { return log2(max(x, 1e-30)); }
vec3  fxLog2(vec3 x)  { return log2(max(x, vec3(1e-30))); }

// Two-argument arc tangent: 0 at the origin, where the built-in is undefined.
float fxAtan(float y, float x)
{
    if (abs(x) < 1e-20 && abs(y) < 1e-20) return 0.0;
    return atan(y, x);
}
// One-argument arc tangent is defined everywhere; passed through.
float fxAtan(float x) { return atan(x); }

// normalize: a (near) zero vector returns a fixed fallback instead of NaN.
vec2 fxNormalize(vec2 v)
{
    float l = length(v);
    return l > 1e-20 ? v / l : vec2(0.0);
}
vec3 fxNormalize(vec3 v)
{
    float l = length(v);
    return l > 1e-20 ? v / l : vec3(0.0, 0.0, 1.0);
}
vec4 fxNormalize(vec4 v)
{
    float l = length(v);
    return l > 1e-20 ? v / l : vec4(0.0);
}

// smoothstep: Hermite ramp that is defined for any pair of edges. Equal edges
// (|b - a| below 1e-20) give a hard step at the edge; reversed edges give a
// falling ramp.
float fxSmoothstep(float a, float b, float x)
{
    float d = b - a;
    float t = abs(d) < 1e-20 ? step(a, x) : clamp((x - a) / d, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
vec2 fxSmoothstep(float a, float b, vec2 x)
{
    float d = b - a;
    vec2 t = abs(d) < 1e-20 ? step(vec2(a), x) : clamp((x - a) / d, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
vec3 fxSmoothstep(float a, float b, vec3 x)
{
    float d = b - a;
    vec3 t = abs(d) < 1e-20 ? step(vec3(a), x) : clamp((x - a) / d, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
vec4 fxSmoothstep(float a, float b, vec4 x)
{
    float d = b - a;
    vec4 t = abs(d) < 1e-20 ? step(vec4(a), x) : clamp((x - a) / d, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
// Per-component edges: components with degenerate edges divide by 1 (the
// result is discarded) and take the step instead.
vec2 fxSmoothstep(vec2 a, vec2 b, vec2 x)
{
    vec2 d = b - a;
    bvec2 flat2 = lessThan(abs(d), vec2(1e-20));
    vec2 dd = mix(d, vec2(1.0), flat2);
    vec2 t = mix(clamp((x - a) / dd, 0.0, 1.0), step(a, x), flat2);
    return t * t * (3.0 - 2.0 * t);
}
vec3 fxSmoothstep(vec3 a, vec3 b, vec3 x)
{
    vec3 d = b - a;
    bvec3 flat3 = lessThan(abs(d), vec3(1e-20));
    vec3 dd = mix(d, vec3(1.0), flat3);
    vec3 t = mix(clamp((x - a) / dd, 0.0, 1.0), step(a, x), flat3);
    return t * t * (3.0 - 2.0 * t);
}
vec4 fxSmoothstep(vec4 a, vec4 b, vec4 x)
{
    vec4 d = b - a;
    bvec4 flat4 = lessThan(abs(d), vec4(1e-20));
    vec4 dd = mix(d, vec4(1.0), flat4);
    vec4 t = mix(clamp((x - a) / dd, 0.0, 1.0), step(a, x), flat4);
    return t * t * (3.0 - 2.0 * t);
}
