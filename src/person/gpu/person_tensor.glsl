#version 410 core
// What every layer program of the person network shares, before its body
// (one person_*_fs.glsl per pass kind): how it fetches tensors, reads its
// input with the folds the plan put into the read, activates and stores.
// A tensor of four-channel slices is stored in one of two layouts: an array
// texture (texel (x, row) of layer s holds channels 4s..4s+3 at column x and
// row `row`, the first row being the picture's top), or flat, its slices side
// by side in one 2D texture, each `stride` columns on from the last (slice s
// at columns s*stride..s*stride+width-1). Small tensors are flat: a draw then
// covers all their slices at once and spreads over many of the rasteriser's
// tiles (a stride of a whole tile puts each slice in tiles of its own).
//
// A fragment writes OUT_SLICES consecutive slices from `sliceBase` on, one
// per colour attachment of an array output; into a flat output (OUT_FLAT)
// it writes the one slice its column falls in, with that slice's bias and
// weights read from a row of `weightTex`.
//
// Built with defines: OUT_SLICES; ACTIVATION (0 none, 1 relu, 2 hard-swish,
// 3 sigmoid); which tensors are flat (A_FLAT, the network's picture among
// them, B_FLAT, GATE_FLAT, RESIDUAL_FLAT, and OUT_FLAT, drawn as
// person_slices_vs.glsl's quads); what the read folds in: READ_GATE (times a
// per-channel gate), READ_B (plus a second tensor; READ_B_RESIZE: that
// tensor resized bilinearly to a's size), READ_RESIZE (bilinear, half-pixel
// centres, from a's size) or READ_MEAN (a holds row sums: the read is its
// column's sum times meanScale); RESIDUAL (a tensor added after the
// activation); ROUND_STORE (the driver truncates when it stores half floats:
// round instead).
//
// A batch of pictures runs in one chain of draws: every tensor holds them
// one above the other, each in rows of its own (`outHeight` rows of the
// output per picture, `sourceSize.y` of a, `bSize.y` of b, one row of the
// gate), and a fragment reads only its own picture's rows, so each picture's
// result is exactly what it would be alone. The bodies work in a picture's
// own coordinates; the fetches add its first row.
//
// The body defines `accumulate`: the sums of one output texel's slices,
// before the activation. A convolution whose weights are written into its
// program has a body the network's builder generates for one draw, with
// every weight a literal, instead of one that reads them.

uniform ivec2 readSize;    // the read's width and height (after a resize)
uniform ivec2 sourceSize;  // a's width and height (of one picture of the batch)
uniform ivec2 bSize;       // b's width and height
uniform int outHeight;     // the output's rows per picture of the batch

// The picture of the batch this fragment works on (outputTexel sets it).
int batchPicture = 0;

#ifdef A_FLAT
uniform sampler2D srcA;
#define FETCH_A(p, s) texelFetch(srcA, ivec2((p).x + (s) * aStride, (p).y + batchPicture * sourceSize.y), 0)
#else
uniform sampler2DArray srcA;
#define FETCH_A(p, s) texelFetch(srcA, ivec3((p).x, (p).y + batchPicture * sourceSize.y, s), 0)
#endif
#ifdef B_FLAT
uniform sampler2D srcB;
#define FETCH_B(p, s) texelFetch(srcB, ivec2((p).x + (s) * bStride, (p).y + batchPicture * bSize.y), 0)
#else
uniform sampler2DArray srcB;
#define FETCH_B(p, s) texelFetch(srcB, ivec3((p).x, (p).y + batchPicture * bSize.y, s), 0)
#endif
#ifdef GATE_FLAT
uniform sampler2D gateTex;
#define FETCH_GATE(s) texelFetch(gateTex, ivec2((s) * gateStride, batchPicture), 0)
#else
uniform sampler2DArray gateTex;
#define FETCH_GATE(s) texelFetch(gateTex, ivec3(0, batchPicture, s), 0)
#endif
#ifdef RESIDUAL_FLAT
uniform sampler2D residualTex;
#define FETCH_RESIDUAL(p, s) texelFetch(residualTex, ivec2((p).x + (s) * residualStride, (p).y + batchPicture * outHeight), 0)
#else
uniform sampler2DArray residualTex;
#define FETCH_RESIDUAL(p, s) texelFetch(residualTex, ivec3((p).x, (p).y + batchPicture * outHeight, s), 0)
#endif
uniform ivec2 padding;     // zero columns and rows before the first (left, top)
uniform ivec2 layerKernel; // the convolution's kernel (width, height)
uniform ivec2 layerStride; // and its stride

// A program may have its kernel and stride built in (KERNEL_W, KERNEL_H,
// STRIDE_W, STRIDE_H): its loops over the taps then unroll.
#ifdef KERNEL_W
const ivec2 kKernel = ivec2(KERNEL_W, KERNEL_H);
const ivec2 kStride = ivec2(STRIDE_W, STRIDE_H);
#else
#define kKernel layerKernel
#define kStride layerStride
#endif
uniform int inSlices;
uniform int sliceBase;
// The flat tensors' strides: a's, b's, the gate's, the residual's and the output's.
uniform int aStride, bStride, gateStride, residualStride, outStride;
uniform float meanScale;   // READ_MEAN: 1 / (height x width) of the tensor the row sums cover
uniform vec4 bias[OUT_SLICES];

// This draw's weights, laid out by the pass kind (see the bodies' loops).
layout(std140) uniform Weights
{
    vec4 w[1024];
};

layout(location = 0) out vec4 fragOut[OUT_SLICES];

// The first output slice this fragment writes (outputTexel sets it first
// thing; the initialiser keeps a compiler that reads weight() before main
// from warning that it is read uninitialised).
int outSlice = 0;

#ifdef OUT_FLAT
// Per output slice one row: its bias, then its weights as `weight` indexes them.
uniform sampler2D weightTex;
uniform int weightRow;
uniform int squeezeRow;
vec4 weight(int i) { return texelFetch(weightTex, ivec2(1 + i, weightRow + outSlice), 0); }
#else
vec4 weight(int i) { return w[i]; }
#endif


// The bilinear sample (half-pixel centres) of a `from`-sized tensor at
// texel p of a `to`-sized one: the texels to mix and the weights.
void bilinearTaps(ivec2 p, ivec2 from, ivec2 to, out ivec2 p0, out ivec2 p1, out vec2 t)
{
    vec2 source = (vec2(p) + 0.5) * vec2(from) / vec2(to) - 0.5;
    vec2 below = floor(source);
    t = source - below;
    p0 = max(ivec2(below), ivec2(0));
    p1 = min(ivec2(ceil(source)), from - 1);
}

#ifdef READ_B_RESIZE
vec4 resizedB(ivec2 p, int s)
{
    ivec2 p0, p1;
    vec2 t;
    bilinearTaps(p, bSize, sourceSize, p0, p1, t);
    vec4 top = mix(FETCH_B(p0, s), FETCH_B(ivec2(p1.x, p0.y), s), t.x);
    vec4 bottom = mix(FETCH_B(ivec2(p0.x, p1.y), s), FETCH_B(p1, s), t.x);
    return mix(top, bottom, t.y);
}
#endif

// The read's expression at a stored position of a.
vec4 expression(ivec2 p, int s)
{
    vec4 v = FETCH_A(p, s);
#ifdef READ_GATE
    v *= FETCH_GATE(s);
#endif
#if defined(READ_B_RESIZE)
    v += resizedB(p, s);
#elif defined(READ_B)
    v += FETCH_B(p, s);
#endif
    return v;
}

// The read at position p of its own size; zero outside (the convolutions' padding).
vec4 readInput(ivec2 p, int s)
{
    bool inside = all(greaterThanEqual(p, ivec2(0))) && all(lessThan(p, readSize));
    p = clamp(p, ivec2(0), readSize - 1);
#if defined(READ_MEAN)
    vec4 v = vec4(0.0);
    for (int y = 0; y < sourceSize.y; ++y) v += expression(ivec2(0, y), s);
    v *= meanScale;
#elif defined(READ_RESIZE)
    ivec2 p0, p1;
    vec2 t;
    bilinearTaps(p, sourceSize, readSize, p0, p1, t);
    vec4 top = mix(expression(p0, s), expression(ivec2(p1.x, p0.y), s), t.x);
    vec4 bottom = mix(expression(ivec2(p0.x, p1.y), s), expression(p1, s), t.x);
    vec4 v = mix(top, bottom, t.y);
#else
    vec4 v = expression(p, s);
#endif
    return inside ? v : vec4(0.0);
}

// `code` is a constant wherever this is called, so only its case remains.
vec4 activateBy(vec4 x, const int code)
{
    if (code == 1) return max(x, 0.0);
    if (code == 2) return x * clamp(x + 3.0, 0.0, 6.0) / 6.0;
    // Logits reach several hundred; exp of their negation must stay finite.
    if (code == 3) return 1.0 / (1.0 + exp(-clamp(x, -80.0, 80.0)));
    return x;
}

vec4 activate(vec4 x) { return activateBy(x, ACTIVATION); }

vec4 store(vec4 v)
{
#ifdef ROUND_STORE
    // Half a step of the half float's 10-bit mantissa, so truncation rounds.
    return uintBitsToFloat(floatBitsToUint(v) + uvec4(0x1000u));
#else
    return v;
#endif
}

// The texel of the output this fragment writes (within its slice, when
// flat, and within its picture of the batch); sets outSlice and batchPicture.
ivec2 outputTexel()
{
    ivec2 o = ivec2(gl_FragCoord.xy);
    batchPicture = o.y / outHeight;
    o.y -= batchPicture * outHeight;
#ifdef OUT_FLAT
    outSlice = o.x / outStride;
    o.x -= outSlice * outStride;
#else
    outSlice = sliceBase;
#endif
    return o;
}

// A convolution's sums start from its bias.
void startFromBias(out vec4 acc[OUT_SLICES])
{
#ifdef OUT_FLAT
    acc[0] = texelFetch(weightTex, ivec2(0, weightRow + outSlice), 0);
#else
    for (int k = 0; k < OUT_SLICES; ++k) acc[k] = bias[k];
#endif
}

// Activates the sums, adds the residual and stores them.
void writeOutputs(ivec2 o, vec4 acc[OUT_SLICES])
{
    for (int k = 0; k < OUT_SLICES; ++k) {
        vec4 v = activate(acc[k]);
#ifdef RESIDUAL
        v += FETCH_RESIDUAL(o, outSlice + k);
#endif
        fragOut[k] = store(v);
    }
}

// The body's sums of output texel o's slices, before the activation.
void accumulate(ivec2 o, out vec4 acc[OUT_SLICES]);

void main()
{
    ivec2 o = outputTexel();
    vec4 acc[OUT_SLICES];
    accumulate(o, acc);
    writeOutputs(o, acc);
}
