#!/usr/bin/env python3
"""Converts between pictures and the raw float32 tensors of the selfie
segmentation models, for run_tflite.mjs.

  make_inputs.py input PICTURE.png INPUT.f32 [--size WxH]
      The model input: 1 x H x W x 3 float32, little-endian, NHWC, top row
      first, each value the 8-bit R, G or B divided by 255. The picture must
      already be exactly a model's size (256x144 for the landscape model,
      256x256 for the square one, or WxH when given); nothing is resized here.
      RGB and grey (copied to R, G and B) pictures are taken; others are
      refused.

  make_inputs.py mask OUTPUT.f32 MASK.png [--size WxH]
      A model output (1 x H x W x 1 float32, the probability of a person) as
      an 8-bit grey PNG for looking at: round(clamp(p, 0, 1) * 255), white
      where the model sees a person. The size follows from the value count
      (36864 values: 256x144, 65536: 256x256) unless given.

Needs Pillow and NumPy (Debian: python3-pil python3-numpy).
"""
import argparse
import sys

try:
    import numpy as np
    from PIL import Image
except ImportError as e:
    sys.exit(f"make_inputs.py: {e}; install python3-pil and python3-numpy "
             f"(Debian) and run with the python3 that has them")

MODEL_SIZES = {(256, 144), (256, 256)}


def parse_size(text):
    try:
        w, h = (int(v) for v in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"size must be WxH, e.g. 256x144, not {text!r}")
    if w <= 0 or h <= 0:
        raise argparse.ArgumentTypeError(f"size must be positive, not {text!r}")
    return (w, h)


def size_text(size):
    return f"{size[0]}x{size[1]}"


def picture_to_input(picture, out, size=None):
    with Image.open(picture) as im:
        im.load()
        fits = im.size == size if size else im.size in MODEL_SIZES
        if not fits:
            wanted = size_text(size) if size else " or ".join(sorted(map(size_text, MODEL_SIZES)))
            raise SystemExit(f"make_inputs.py: {picture} is {size_text(im.size)}; "
                             f"the model input must be exactly {wanted} (resize it first)")
        if im.mode == "L":
            im = im.convert("RGB")
        elif im.mode != "RGB":
            raise SystemExit(f"make_inputs.py: {picture} has mode {im.mode}; only 8-bit RGB or grey is taken")
        rgb = np.asarray(im, dtype=np.uint8)
    # H x W x 3, top row first: the NHWC layout of the model with N = 1.
    values = (rgb.astype(np.float32) / np.float32(255)).astype("<f4")
    values.tofile(out)
    return rgb.shape


def output_to_mask(output, out, size=None):
    values = np.fromfile(output, dtype="<f4")
    if size is None:
        by_count = {w * h: (w, h) for (w, h) in MODEL_SIZES}
        if values.size not in by_count:
            raise SystemExit(f"make_inputs.py: {output} holds {values.size} float32 values, "
                             f"which is no model output size; give --size WxH")
        size = by_count[values.size]
    elif values.size != size[0] * size[1]:
        raise SystemExit(f"make_inputs.py: {output} holds {values.size} float32 values, "
                         f"not {size[0] * size[1]} for {size_text(size)}")
    if not np.all(np.isfinite(values)):
        raise SystemExit(f"make_inputs.py: {output} holds NaN or infinite values")
    grey = np.rint(np.clip(values, 0.0, 1.0) * 255.0).astype(np.uint8)
    Image.fromarray(grey.reshape(size[1], size[0]), mode="L").save(out)
    return size


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    to_input = sub.add_parser("input", help="PNG picture -> raw float32 model input")
    to_input.add_argument("picture")
    to_input.add_argument("output")
    to_input.add_argument("--size", type=parse_size)
    to_mask = sub.add_parser("mask", help="raw float32 model output -> 8-bit grey PNG")
    to_mask.add_argument("input")
    to_mask.add_argument("picture")
    to_mask.add_argument("--size", type=parse_size)
    args = parser.parse_args(argv)
    if args.command == "input":
        picture_to_input(args.picture, args.output, args.size)
    else:
        output_to_mask(args.input, args.picture, args.size)


if __name__ == "__main__":
    main()
