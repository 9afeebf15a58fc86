#!/usr/bin/env python3
"""Remakes the cut-outs' alpha pictures in alpha/ from the reference runtime.

  cutouts.py RUNNER [--work DIR] [--only NAME...]

RUNNER is run_tflite.mjs as scripts/person-reference.sh prints it. For each
cut-out in CUTOUTS (make_wide.py), the crop of its source picture is padded
to a square with its own edge pixels, stretched to 256x256 (BOX), run through
the general (square) selfie model, and the probability is scaled back to the
crop's size (bilinear) and written as alpha/<name>.png, 8-bit grey.
make_wide.py reads those and applies its hand-drawn corrections on top, so
the pictures here are the runtime's own decisions, unedited.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_wide  # noqa: E402

MODEL = os.path.join(HERE, "..", "..", "..", "third_party",
                     "mediapipe-selfie-segmentation", "selfie_segmentation.tflite")


def square_pad(rgb):
    h, w = rgb.shape[:2]
    side = max(h, w)
    top = (side - h) // 2
    left = (side - w) // 2
    padded = np.pad(rgb, ((top, side - h - top), (left, side - w - left), (0, 0)), mode="edge")
    return padded, top, left


def run(runner, rgb, work, name):
    padded, top, left = square_pad(rgb)
    side = padded.shape[0]
    small = Image.fromarray(padded).resize((256, 256), Image.BOX)
    x = (np.asarray(small, dtype=np.float32) / np.float32(255)).astype("<f4")
    inp = os.path.join(work, name + ".in.f32")
    out = os.path.join(work, name + ".out.f32")
    x.tofile(inp)
    subprocess.run(["node", runner, MODEL, inp, out], check=True,
                   stderr=subprocess.DEVNULL)
    p = np.fromfile(out, dtype="<f4").reshape(256, 256)
    big = Image.fromarray(p.astype(np.float32), mode="F").resize((side, side), Image.BILINEAR)
    big = np.asarray(big)[top:top + rgb.shape[0], left:left + rgb.shape[1]]
    return np.rint(np.clip(big, 0, 1) * 255).astype(np.uint8)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("runner")
    ap.add_argument("--work")
    ap.add_argument("--only", nargs="*")
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="cutouts-")
    os.makedirs(work, exist_ok=True)
    os.makedirs(os.path.join(HERE, "alpha"), exist_ok=True)
    for name, c in make_wide.CUTOUTS.items():
        if args.only and name not in args.only:
            continue
        rgb = make_wide.load_crop(c)
        a = run(args.runner, rgb, work, name)
        Image.fromarray(a, mode="L").save(os.path.join(HERE, "alpha", name + ".png"), optimize=True)
        print(name, rgb.shape[1], "x", rgb.shape[0])


if __name__ == "__main__":
    main()
