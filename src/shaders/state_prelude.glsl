#define FX_STATE 1
vec2 fxUV = vec2(0.0);  // set by main() before the effect runs; initialised so compilers see no read before a write
vec2 fxUV0 = vec2(0.0);
uniform sampler2D revealField;
