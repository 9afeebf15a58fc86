#!/usr/bin/env python3
"""A second, plain NumPy evaluation of the selfie segmentation models, written
from TensorFlow Lite's operator definitions and sharing no code with LiteRT.js,
to cross-check run_tflite.mjs (check_reference.py compares the two). It
computes in float64, so it is also a yardstick for float32 round-off.

  tflite_numpy.py MODEL.tflite IN.f32 OUT.f32 [--dump DIR]

IN and OUT are raw little-endian float32 as for run_tflite.mjs. --dump writes
every operator's output but DEQUANTIZE's (the unpacked weights) to DIR as
NNN-OP-HxWxC.f32 (float32, NHWC; NNN the operator's index in the graph), handy
to find the first pass where the plugin's GPU version parts from the model.

It reads the .tflite flatbuffer itself (the few fields it needs) and knows the
operators these two models use: DEQUANTIZE (float16 weights), CONV_2D,
DEPTHWISE_CONV_2D, ADD, MUL, RELU, HARD_SWISH, LOGISTIC, MEAN,
AVERAGE_POOL_2D, RESIZE_BILINEAR and MediaPipe's Convolution2DTransposeBias.
Needs NumPy (Debian: python3-numpy).
"""
import argparse
import os
import struct
import sys

try:
    import numpy as np
except ImportError as e:
    sys.exit(f"tflite_numpy.py: {e}; install python3-numpy (Debian) and run with the python3 that has it")


class Table:
    """A flatbuffer table: fields by index, read through its vtable."""

    def __init__(self, buf, pos):
        self.buf = buf
        self.pos = pos
        self.vtable = pos - struct.unpack_from("<i", buf, pos)[0]
        self.vtable_size = struct.unpack_from("<H", buf, self.vtable)[0]

    def _offset(self, field):
        at = 4 + 2 * field
        return struct.unpack_from("<H", self.buf, self.vtable + at)[0] if at < self.vtable_size else 0

    def scalar(self, field, fmt, default=0):
        off = self._offset(field)
        return struct.unpack_from("<" + fmt, self.buf, self.pos + off)[0] if off else default

    def _target(self, field):
        off = self._offset(field)
        if not off:
            return None
        at = self.pos + off
        return at + struct.unpack_from("<I", self.buf, at)[0]

    def table(self, field):
        at = self._target(field)
        return Table(self.buf, at) if at is not None else None

    def vector(self, field, fmt):
        at = self._target(field)
        if at is None:
            return None
        n = struct.unpack_from("<I", self.buf, at)[0]
        return list(struct.unpack_from(f"<{n}{fmt}", self.buf, at + 4))

    def blob(self, field):
        at = self._target(field)
        if at is None:
            return None
        n = struct.unpack_from("<I", self.buf, at)[0]
        return self.buf[at + 4:at + 4 + n]

    def string(self, field):
        b = self.blob(field)
        return None if b is None else bytes(b).decode()

    def tables(self, field):
        at = self._target(field)
        if at is None:
            return []
        n = struct.unpack_from("<I", self.buf, at)[0]
        return [Table(self.buf, at + 4 + 4 * k + struct.unpack_from("<I", self.buf, at + 4 + 4 * k)[0])
                for k in range(n)]


# TensorFlow Lite schema: the builtin operator codes and enums used here.
ADD, AVERAGE_POOL_2D, CONV_2D, DEPTHWISE_CONV_2D, DEQUANTIZE = 0, 1, 3, 4, 6
LOGISTIC, MUL, RELU, RESIZE_BILINEAR, CUSTOM, MEAN, HARD_SWISH = 14, 18, 19, 23, 32, 40, 117
OP_NAMES = {ADD: "ADD", AVERAGE_POOL_2D: "AVERAGE_POOL_2D", CONV_2D: "CONV_2D",
            DEPTHWISE_CONV_2D: "DEPTHWISE_CONV_2D", DEQUANTIZE: "DEQUANTIZE", LOGISTIC: "LOGISTIC",
            MUL: "MUL", RELU: "RELU", RESIZE_BILINEAR: "RESIZE_BILINEAR", CUSTOM: "CUSTOM",
            MEAN: "MEAN", HARD_SWISH: "HARD_SWISH"}
TENSOR_TYPES = {0: "<f4", 1: "<f2", 2: "<i4"}   # FLOAT32, FLOAT16, INT32
PADDING_SAME = 0                                # Padding enum; VALID is 1


def activation(x, fused):
    if fused == 0:
        return x
    if fused == 1:
        return np.maximum(x, 0)
    if fused == 2:
        return np.clip(x, -1, 1)
    if fused == 3:
        return np.clip(x, 0, 6)
    raise NotImplementedError(f"fused activation {fused}")


def windows(x, kh, kw, sh, sw, dh, dw, padding):
    """For each kernel tap (ky, kx), the input values it meets at every output
    position, [N, OH, OW, C], with TensorFlow Lite's SAME/VALID padding (SAME
    puts the odd pixel of padding after, at the bottom and right)."""
    n, h, w, c = x.shape

    def same(size, k, s, d):
        out = -(-size // s)
        total = max((out - 1) * s + (k - 1) * d + 1 - size, 0)
        return out, total // 2, total - total // 2

    if padding == PADDING_SAME:
        oh, top, bottom = same(h, kh, sh, dh)
        ow, left, right = same(w, kw, sw, dw)
    else:
        oh, ow = (h - (kh - 1) * dh - 1) // sh + 1, (w - (kw - 1) * dw - 1) // sw + 1
        top = bottom = left = right = 0
    padded = np.pad(x, ((0, 0), (top, bottom + sh), (left, right + sw), (0, 0)))
    for ky in range(kh):
        for kx in range(kw):
            y0, x0 = ky * dh, kx * dw
            yield ky, kx, padded[:, y0:y0 + sh * (oh - 1) + 1:sh, x0:x0 + sw * (ow - 1) + 1:sw, :]


def sigmoid(x):
    e = np.exp(-np.abs(x))
    return np.where(x >= 0, 1 / (1 + e), e / (1 + e))


def resize_bilinear(x, oh, ow, align_corners, half_pixel_centers):
    """TensorFlow Lite's RESIZE_BILINEAR: source coordinate (o + 0.5) * in/out
    - 0.5 with half-pixel centres, neighbours clamped to the edge."""
    def axis(out_size, in_size):
        scale = (in_size - 1) / (out_size - 1) if align_corners and out_size > 1 else in_size / out_size
        v = np.arange(out_size, dtype=np.float64)
        v = (v + 0.5) * scale - 0.5 if half_pixel_centers else v * scale
        lo = np.maximum(np.floor(v), 0).astype(int)
        hi = np.minimum(np.ceil(v), in_size - 1).astype(int)
        return lo, hi, v - np.floor(v)

    y0, y1, fy = axis(oh, x.shape[1])
    x0, x1, fx = axis(ow, x.shape[2])
    fy = fy[None, :, None, None]
    fx = fx[None, None, :, None]
    top = x[:, y0][:, :, x0] * (1 - fx) + x[:, y0][:, :, x1] * fx
    bottom = x[:, y1][:, :, x0] * (1 - fx) + x[:, y1][:, :, x1] * fx
    return top * (1 - fy) + bottom * fy


def run(model_path, x, dump=None):
    """Evaluates the model's first subgraph on x (NHWC); returns its one
    output. dump(index, name, value) is called with every operator's output."""
    buf = open(model_path, "rb").read()
    model = Table(buf, struct.unpack_from("<I", buf, 0)[0])
    # OperatorCode: deprecated_builtin_code (int8) 0, custom_code 1, builtin_code 3.
    codes = [(max(oc.scalar(0, "b"), oc.scalar(3, "i")), oc.string(1)) for oc in model.tables(1)]
    buffers = model.tables(4)
    graph = model.tables(2)[0]
    tensors = graph.tables(0)
    values = {}
    for i, t in enumerate(tensors):   # Tensor: shape 0, type 1, buffer 2
        data = buffers[t.scalar(2, "I")].blob(0)
        if data:
            values[i] = np.frombuffer(bytes(data), TENSOR_TYPES[t.scalar(1, "b")]).reshape(t.vector(0, "i"))
    (input_index,) = graph.vector(1, "i")
    (output_index,) = graph.vector(2, "i")
    want = tuple(tensors[input_index].vector(0, "i"))
    if x.shape != want:
        raise ValueError(f"input is {x.shape}, the model wants {want}")
    values[input_index] = x.astype(np.float64)

    for k, op in enumerate(graph.tables(3)):   # Operator: opcode 0, inputs 1, outputs 2, options 4, custom 5
        code, custom = codes[op.scalar(0, "I")]
        ins = [values[i] if i >= 0 else None for i in op.vector(1, "i")]
        outs = op.vector(2, "i")
        o = op.table(4)
        if code == DEQUANTIZE:
            r = ins[0].astype(np.float64)
        elif code == CONV_2D:   # weights O x KH x KW x I; options: padding, stride w/h, activation, dilation w/h
            x_, w_, b_ = ins
            pad, sw, sh, fused = o.scalar(0, "b"), o.scalar(1, "i"), o.scalar(2, "i"), o.scalar(3, "b")
            dw, dh = o.scalar(4, "i", 1), o.scalar(5, "i", 1)
            r = 0
            for ky, kx, win in windows(x_, w_.shape[1], w_.shape[2], sh, sw, dh, dw, pad):
                r = r + win @ w_[:, ky, kx, :].T.astype(np.float64)
            r = activation(r + b_, fused)
        elif code == DEPTHWISE_CONV_2D:   # weights 1 x KH x KW x C*multiplier
            x_, w_, b_ = ins
            pad, sw, sh, mult, fused = (o.scalar(0, "b"), o.scalar(1, "i"), o.scalar(2, "i"),
                                        o.scalar(3, "i"), o.scalar(4, "b"))
            dw, dh = o.scalar(5, "i", 1), o.scalar(6, "i", 1)
            if mult != 1:
                x_ = np.repeat(x_, mult, axis=3)
            r = 0
            for ky, kx, win in windows(x_, w_.shape[1], w_.shape[2], sh, sw, dh, dw, pad):
                r = r + win * w_[0, ky, kx, :].astype(np.float64)
            r = activation(r + b_, fused)
        elif code == ADD:
            r = activation(ins[0] + ins[1], o.scalar(0, "b") if o else 0)
        elif code == MUL:
            r = activation(ins[0] * ins[1], o.scalar(0, "b") if o else 0)
        elif code == RELU:
            r = np.maximum(ins[0], 0)
        elif code == HARD_SWISH:
            r = ins[0] * np.clip(ins[0] + 3, 0, 6) / 6
        elif code == LOGISTIC:
            r = sigmoid(ins[0])
        elif code == MEAN:   # axes from the second input; ReducerOptions: keep_dims
            axes = tuple(int(a) for a in np.atleast_1d(ins[1]))
            r = ins[0].mean(axis=axes, keepdims=bool(o.scalar(0, "B")))
        elif code == AVERAGE_POOL_2D:   # padded taps are left out of the mean
            pad, sw, sh, fw, fh, fused = (o.scalar(0, "b"), o.scalar(1, "i"), o.scalar(2, "i"),
                                          o.scalar(3, "i"), o.scalar(4, "i"), o.scalar(5, "b"))
            ones = np.ones(ins[0].shape[:3] + (1,))
            total = count = 0
            for (_, _, win), (_, _, one) in zip(windows(ins[0], fh, fw, sh, sw, 1, 1, pad),
                                                windows(ones, fh, fw, sh, sw, 1, 1, pad)):
                total = total + win
                count = count + one
            r = activation(total / count, fused)
        elif code == RESIZE_BILINEAR:   # ResizeBilinearOptions: align_corners 2, half_pixel_centers 3
            oh, ow = (int(v) for v in ins[1])
            r = resize_bilinear(ins[0], oh, ow, bool(o.scalar(2, "B")), bool(o.scalar(3, "B")))
        elif code == CUSTOM and custom == "Convolution2DTransposeBias":
            # MediaPipe's transposed convolution with bias: weights O x KH x KW x I;
            # its options are TfLiteTransposeConvParams {padding (1 SAME, 2 VALID),
            # stride_width, stride_height}. Every input pixel adds its kernel-sized
            # patch at stride spacing; SAME then crops to the output size.
            x_, w_, b_ = ins
            pad, sw, sh = struct.unpack("<3i", bytes(op.blob(5)))
            n, h, w, _ = x_.shape
            out_channels, kh, kw, _ = w_.shape
            oh, ow = tensors[outs[0]].vector(0, "i")[1:3]
            full = np.zeros((n, (h - 1) * sh + kh, (w - 1) * sw + kw, out_channels))
            for ky in range(kh):
                for kx in range(kw):
                    full[:, ky:ky + sh * (h - 1) + 1:sh, kx:kx + sw * (w - 1) + 1:sw, :] += \
                        x_ @ w_[:, ky, kx, :].T.astype(np.float64)
            top = max(full.shape[1] - oh, 0) // 2 if pad == 1 else 0
            left = max(full.shape[2] - ow, 0) // 2 if pad == 1 else 0
            r = full[:, top:top + oh, left:left + ow, :] + b_
        else:
            raise NotImplementedError(f"operator {OP_NAMES.get(code, code)} {custom or ''} (op {k})")
        want = tuple(tensors[outs[0]].vector(0, "i"))
        if r.shape != want:
            raise AssertionError(f"op {k} ({OP_NAMES.get(code, code)}) made {r.shape}, the model says {want}")
        values[outs[0]] = r
        if dump and code != DEQUANTIZE:   # DEQUANTIZE only unpacks weights
            dump(k, custom if code == CUSTOM else OP_NAMES.get(code, str(code)), r)
    return values[output_index]


def input_shape(model_path):
    buf = open(model_path, "rb").read()
    graph = Table(buf, struct.unpack_from("<I", buf, 0)[0]).tables(2)[0]
    return tuple(graph.tables(0)[graph.vector(1, "i")[0]].vector(0, "i"))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("model")
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--dump", metavar="DIR")
    args = parser.parse_args(argv)
    shape = input_shape(args.model)
    x = np.fromfile(args.input, "<f4")
    if x.size != np.prod(shape):
        sys.exit(f"tflite_numpy.py: {args.input} holds {x.size} float32 values; the model input "
                 f"{'x'.join(map(str, shape))} needs {int(np.prod(shape))}")
    dump = None
    if args.dump:
        os.makedirs(args.dump, exist_ok=True)

        def dump(k, name, value):
            shape = value.shape[1:] if value.ndim == 4 and value.shape[0] == 1 else value.shape
            shape_text = "x".join(map(str, shape))
            value.astype("<f4").tofile(os.path.join(args.dump, f"{k:03d}-{name}-{shape_text}.f32"))
    run(args.model, x.reshape(shape), dump).astype("<f4").tofile(args.output)


if __name__ == "__main__":
    main()
