#!/usr/bin/env python3
"""Checks the reference runtime before anything is held against it: runs
run_tflite.mjs (LiteRT.js) with both selfie segmentation models on every test
picture and checks that

  - the runner refuses an input of the wrong size and odd arguments, writing
    nothing, and that one run over several pairs gives the same bits as a run
    per pair;
  - every output is a finite probability in [0, 1];
  - it agrees with tflite_numpy.py, an independent float64 NumPy evaluation of
    the same graph, to MAX_DIFFERENCE;
  - the person pictures have a person where one is (face, body: mostly > 0.5)
    and none on plain background (sky, wall, flag: mostly < 0.5), and the
    rocket picture, which has no person, is all but empty;
  - make_inputs.py lays the picture out top row first, RGB / 255, and refuses
    a picture that is not a model's size.

  check_reference.py RUNNER [--models DIR] [--work DIR]

RUNNER is run_tflite.mjs as scripts/person-reference.sh installs it. --models
defaults to third_party/mediapipe-selfie-segmentation; --work keeps the
inputs, outputs and the outputs as grey PNGs (<stem>-<model>-mask.png) there
instead of in a temporary folder. Ends with "N passed, M failed"; exits 1 when
a check failed.
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, HERE)

try:
    import numpy as np
    from PIL import Image
except ImportError as e:
    sys.exit(f"check_reference.py: {e}; install python3-numpy and python3-pil (Debian) "
             f"and run with the python3 that has them")
import make_inputs                      # noqa: E402  (after the path is set)
import tflite_numpy                     # noqa: E402

MODELS = {
    "landscape": ("selfie_segmentation_landscape.tflite", (256, 144)),
    "square": ("selfie_segmentation.tflite", (256, 256)),
}
PICTURES = ["astronaut", "camera", "grace_hopper", "rocket", "coffee", "chelsea"]
# LiteRT.js computes in float32 with XNNPACK's own summation order; the NumPy
# evaluation in float64. Measured: at most 1e-4 apart on these pictures.
MAX_DIFFERENCE = 1e-3
# Boxes (x0, y0, x1, y1) as fractions of the picture, the same for both model
# sizes since the pictures are stretched to them; at least 95% of the pixels
# of a person box must be > 0.5 and of a background box < 0.5.
PERSON = {
    "astronaut": {"face": (0.38, 0.08, 0.55, 0.30), "suit": (0.10, 0.60, 0.45, 0.95)},
    "camera": {"face": (0.36, 0.22, 0.46, 0.38), "coat": (0.03, 0.45, 0.25, 0.85)},
    "grace_hopper": {"face": (0.38, 0.30, 0.62, 0.52), "uniform": (0.10, 0.75, 0.90, 1.0)},
}
BACKGROUND = {
    "astronaut": {"wall left of the head": (0.10, 0.0, 0.28, 0.15),
                  "wall right of the head": (0.62, 0.0, 0.70, 0.30)},
    "camera": {"sky": (0.55, 0.0, 1.0, 0.25), "grass": (0.80, 0.55, 1.0, 0.95)},
    "grace_hopper": {"sky": (0.80, 0.02, 1.0, 0.45), "flag": (0.0, 0.02, 0.20, 0.40)},
    "rocket": {"whole picture": (0.0, 0.0, 1.0, 1.0)},
}
BOX_SHARE = 0.95
EMPTY_SHARE = 0.99   # the rocket picture: share of pixels < 0.5


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"ok    {name}")
        else:
            self.failed += 1
            print(f"FAIL  {name}{': ' + detail if detail else ''}")


def run_node(runner, *args):
    return subprocess.run(["node", runner, *args], capture_output=True, text=True)


def box_share(mask, box, above):
    h, w = mask.shape
    x0, y0, x1, y1 = box
    region = mask[round(y0 * h):round(y1 * h), round(x0 * w):round(x1 * w)]
    return float(np.mean(region > 0.5 if above else region < 0.5))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("runner")
    parser.add_argument("--models", default=os.path.join(ROOT, "third_party", "mediapipe-selfie-segmentation"))
    parser.add_argument("--pictures", default=os.path.join(ROOT, "tests", "person", "pictures"))
    parser.add_argument("--work")
    args = parser.parse_args(argv)
    temporary = None
    if args.work:
        work = args.work
        os.makedirs(work, exist_ok=True)
    else:
        temporary = tempfile.TemporaryDirectory(prefix="person-reference-")
        work = temporary.name
    checks = Checks()

    outputs = {}
    for model_name, (model_file, size) in MODELS.items():
        model = os.path.join(args.models, model_file)
        size_text = f"{size[0]}x{size[1]}"
        pairs = []
        for stem in PICTURES:
            inp = os.path.join(work, f"{stem}-{size_text}.in.f32")
            make_inputs.picture_to_input(os.path.join(args.pictures, f"{stem}-{size_text}.png"), inp, size)
            pairs += [inp, os.path.join(work, f"{stem}-{model_name}.out.f32")]
        run = run_node(args.runner, model, *pairs)
        checks.check(f"{model_name}: the runner runs all {len(PICTURES)} pictures in one call",
                     run.returncode == 0, run.stderr.strip()[-2000:])
        if run.returncode != 0:
            continue
        sys.stderr.write(run.stderr)

        # One pair alone gives the same bits as within the batch.
        alone = os.path.join(work, f"{PICTURES[0]}-{model_name}.alone.f32")
        single = run_node(args.runner, model, pairs[0], alone)
        same = single.returncode == 0 and open(alone, "rb").read() == open(pairs[1], "rb").read()
        checks.check(f"{model_name}: a run of one pair gives the same bits as the run of all", same,
                     single.stderr.strip()[-2000:])

        # The wrong input size (the other model's) is refused and nothing is written.
        other = "256x256" if size_text == "256x144" else "256x144"
        wrong_in = os.path.join(work, f"{PICTURES[0]}-{other}.in.f32")
        make_inputs.picture_to_input(os.path.join(args.pictures, f"{PICTURES[0]}-{other}.png"), wrong_in)
        wrong_out = os.path.join(work, f"wrong-size-{model_name}.out.f32")
        good_out = os.path.join(work, f"before-wrong-size-{model_name}.out.f32")
        for f in (wrong_out, good_out):
            if os.path.exists(f):
                os.remove(f)
        refused = run_node(args.runner, model, pairs[0], good_out, wrong_in, wrong_out)
        expected_bytes = size[0] * size[1] * 3 * 4
        checks.check(f"{model_name}: an input of the wrong size is refused with exit 1, before any output",
                     refused.returncode == 1 and f"needs exactly {expected_bytes}" in refused.stderr
                     and not os.path.exists(wrong_out) and not os.path.exists(good_out),
                     f"exit {refused.returncode}: {refused.stderr.strip()[-500:]}")

        for stem in PICTURES:
            out = os.path.join(work, f"{stem}-{model_name}.out.f32")
            values = np.fromfile(out, "<f4")
            ok_size = values.size == size[0] * size[1]
            checks.check(f"{model_name} {stem}: {size_text} finite probabilities in [0, 1]",
                         ok_size and bool(np.all(np.isfinite(values))) and values.min() >= 0 and values.max() <= 1,
                         f"{values.size} values, min {values.min()}, max {values.max()}")
            if not ok_size:
                continue
            mask = values.reshape(size[1], size[0])
            outputs[(model_name, stem)] = mask
            make_inputs.output_to_mask(out, os.path.join(work, f"{stem}-{model_name}-mask.png"))

            x = np.fromfile(os.path.join(work, f"{stem}-{size_text}.in.f32"), "<f4")
            expected = tflite_numpy.run(model, x.reshape(1, size[1], size[0], 3))
            difference = float(np.abs(expected.reshape(mask.shape) - mask).max())
            checks.check(f"{model_name} {stem}: LiteRT.js and the NumPy evaluation agree "
                         f"(max difference {difference:.1e})", difference <= MAX_DIFFERENCE)

            for region, box in PERSON.get(stem, {}).items():
                share = box_share(mask, box, above=True)
                checks.check(f"{model_name} {stem}: person on the {region} ({share:.0%} > 0.5)", share >= BOX_SHARE)
            for region, box in BACKGROUND.get(stem, {}).items():
                share = box_share(mask, box, above=False)
                least = EMPTY_SHARE if stem == "rocket" else BOX_SHARE
                checks.check(f"{model_name} {stem}: no person on the {region} ({share:.1%} < 0.5)", share >= least)

    # The input layout: row y, column x, channel c at ((y * W) + x) * 3 + c, as the 8-bit value / 255.
    picture = os.path.join(args.pictures, "astronaut-256x144.png")
    layout_in = os.path.join(work, "astronaut-256x144.in.f32")
    make_inputs.picture_to_input(picture, layout_in)
    rgb = np.asarray(Image.open(picture).convert("RGB"))
    values = np.fromfile(layout_in, "<f4")
    probes = [(0, 0), (0, 255), (143, 0), (77, 131)]
    checks.check("make_inputs: top row first, RGB / 255",
                 all(values[(y * 256 + x) * 3 + c] == np.float32(rgb[y, x, c]) / np.float32(255)
                     for y, x in probes for c in range(3)))
    refused = subprocess.run([sys.executable, os.path.join(HERE, "make_inputs.py"), "input",
                              os.path.join(args.pictures, "astronaut.png"), os.path.join(work, "refused.f32")],
                             capture_output=True, text=True)
    checks.check("make_inputs: a picture that is not a model's size is refused",
                 refused.returncode != 0 and not os.path.exists(os.path.join(work, "refused.f32")),
                 refused.stderr.strip())

    print(f"{checks.passed} passed, {checks.failed} failed")
    if temporary:
        temporary.cleanup()
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
