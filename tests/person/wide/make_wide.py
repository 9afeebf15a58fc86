#!/usr/bin/env python3
"""Makes the wide-shot test frames for the person mask, with their truth.

  make_wide.py OUT_DIR [--only CASE...]

Writes OUT_DIR/frames/<stem>.png (1280x720 RGB), OUT_DIR/truth/<stem>.png
(8-bit grey, 255 = person) and OUT_DIR/cases.jsonl, one JSON line per case:
its name, kind, background, frame stems and each person's box in pixels
([x0, y0, x1, y1], x1 and y1 one past the last truth pixel). CASE is a case
kind (sweep, group, walkin, crossing, small, street, indoor) or a case name.

Everything is made from photographs that Debian packages ship (SOURCES.md)
and is the same on every run: the noise and the placements come from fixed
seeds. The people are cut out with alpha/<name>.png, the reference runtime's
mask of the crop (cutouts.py remakes them), corrected by the polygons in
CUTOUTS where the network missed part of the person or took in something
else. A cut-out is scaled with an area filter (BOX) and laid over the
background by its alpha; the truth is that scaled alpha above one half.

Needs NumPy, Pillow and, for the street video, ffmpeg (Debian: python3-numpy
python3-pil python3-skimage opencv-doc ffmpeg).
"""
import argparse
import json
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 1280, 720
# Feet stand on this row: 5 % of the height above the frame's bottom.
FLOOR = int(round(H * 0.95))

SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data"
OPENCV = "/usr/share/doc/opencv-doc/examples/data"

# Each cut-out: the source picture, the crop (x0, y0, x1, y1) around the
# person, whether the person is cut off by the crop's bottom (then the
# cut-out stands on the frame's bottom edge rather than on the floor), and
# hand-drawn corrections in crop pixels: polygons added to the person
# ("add") or taken out ("cut"), applied in that order to the runtime's mask.
CUTOUTS = {
    "astronaut": {
        "path": f"{SKIMAGE}/astronaut.png",
        "crop": (0, 0, 512, 512),
        "cut_bottom": True,
        "add": [],
        "cut": [],
    },
    "camera": {
        "path": f"{SKIMAGE}/camera.png",
        "crop": (0, 56, 340, 512),
        "cut_bottom": True,
        # The lower left of his coat, which the network left half-clear.
        "add": [[(0, 195), (30, 175), (70, 200), (80, 456), (0, 456)]],
        # A piece of the tripod's head below his elbow.
        "cut": [[(272, 245), (310, 245), (310, 300), (272, 300)]],
    },
    "player": {
        "path": f"{OPENCV}/basketball1.png",
        "crop": (20, 70, 190, 480),
        "cut_bottom": False,
        "add": [],
        # The basketball above his hands, and the door and its sign beside
        # his shirt below the arms, which the network took in half-way.
        "cut": [[(92, 0), (170, 0), (170, 72), (120, 72), (100, 62), (92, 40)],
                [(142, 72), (170, 72), (170, 262), (112, 262), (107, 210),
                 (104, 150), (128, 112), (142, 98)]],
    },
}

SWEEP_HEIGHTS = (90, 70, 50, 35, 25, 20)
SWEEP_X = (0.2, 0.5, 0.8)


def load_crop(c):
    with Image.open(c["path"]) as im:
        rgb = np.asarray(im.convert("RGB"))
    x0, y0, x1, y1 = c["crop"]
    return np.ascontiguousarray(rgb[y0:y1, x0:x1])


def load_cutout(name):
    """The cut-out's RGB (uint8) and alpha (float 0..1), corrections applied."""
    c = CUTOUTS[name]
    rgb = load_crop(c)
    with Image.open(os.path.join(HERE, "alpha", name + ".png")) as im:
        alpha = Image.fromarray(np.asarray(im.convert("L")))
    if alpha.size != (rgb.shape[1], rgb.shape[0]):
        sys.exit(f"make_wide.py: alpha/{name}.png is {alpha.size}, the crop "
                 f"{rgb.shape[1]}x{rgb.shape[0]}; run cutouts.py")
    draw = ImageDraw.Draw(alpha)
    for poly in c["add"]:
        draw.polygon([tuple(p) for p in poly], fill=255)
    for poly in c["cut"]:
        draw.polygon([tuple(p) for p in poly], fill=0)
    a = np.asarray(alpha, dtype=np.float32) / 255.0
    # Trim to the person so that a cut-out's height is the person's height.
    ys, xs = np.nonzero(a > 0.5)
    y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
    return rgb[y0:y1, x0:x1], a[y0:y1, x0:x1]


_CACHE = {}


def cutout(name, mirror=False):
    key = (name, mirror)
    if key not in _CACHE:
        rgb, a = load_cutout(name)
        if mirror:
            rgb, a = rgb[:, ::-1], a[:, ::-1]
        _CACHE[key] = (np.ascontiguousarray(rgb), np.ascontiguousarray(a))
    return _CACHE[key]


def scaled(name, height_px, mirror=False):
    rgb, a = cutout(name, mirror)
    h = max(1, int(round(height_px)))
    w = max(1, int(round(rgb.shape[1] * h / rgb.shape[0])))
    rs = np.asarray(Image.fromarray(rgb).resize((w, h), Image.BOX), dtype=np.float32)
    als = np.asarray(Image.fromarray(a, mode="F").resize((w, h), Image.BOX), dtype=np.float32)
    return rs, np.clip(als, 0.0, 1.0)


def dark_background(seed):
    """A dark stage: near-black, a little lighter towards a floor and a spot."""
    rng = np.random.default_rng(seed)
    y = np.linspace(0.0, 1.0, H, dtype=np.float32)[:, None]
    x = np.linspace(-1.0, 1.0, W, dtype=np.float32)[None, :]
    base = 6.0 + 14.0 * y ** 2 + 8.0 * np.exp(-(x ** 2) / 0.3 - ((y - 0.3) ** 2) / 0.2)
    rgb = np.stack([base * 1.0, base * 0.95, base * 1.1], axis=-1)
    rgb = rgb + rng.normal(0.0, 1.5, size=(H, W, 3))
    return np.clip(rgb, 0, 255).astype(np.float32)


def busy_background():
    """leuvenA.jpg (a street of brick houses, nobody in it) cut to 16:9 and
    scaled to the frame."""
    with Image.open(f"{OPENCV}/leuvenA.jpg") as im:
        im = im.convert("RGB")
        w, h = im.size
        ch = int(round(w * 9 / 16))
        top = (h - ch) // 2
        im = im.crop((0, top, w, top + ch)).resize((W, H), Image.LANCZOS)
    return np.asarray(im, dtype=np.float32)


def background(kind, seed=1):
    return dark_background(seed) if kind == "dark" else busy_background()


class Frame:
    def __init__(self, bg):
        self.rgb = bg.copy()
        self.truth = np.zeros((H, W), dtype=bool)
        self.persons = []

    def paste(self, name, height_frac, cx, mirror=False, feet=None, label=None):
        """Lays the cut-out `name`, height_frac of the frame high, centred on
        column cx, its feet on row `feet` (the floor; the frame's bottom for a
        cut-out cut off at the bottom). Parts outside the frame are dropped.
        Returns the person's box in the frame (None when wholly outside)."""
        rs, al = scaled(name, height_frac * H, mirror)
        h, w = al.shape
        if feet is None:
            feet = H if CUTOUTS[name]["cut_bottom"] else FLOOR
        y0 = int(round(feet)) - h
        x0 = int(round(cx - w / 2))
        fx0, fy0 = max(0, x0), max(0, y0)
        fx1, fy1 = min(W, x0 + w), min(H, y0 + h)
        entry = {"name": label or name, "height_pct": round(100 * height_frac, 2),
                 "box": None, "whole": bool(x0 >= 0 and y0 >= 0 and x0 + w <= W and y0 + h <= H)}
        if fx0 < fx1 and fy0 < fy1:
            a = al[fy0 - y0:fy1 - y0, fx0 - x0:fx1 - x0, None]
            src = rs[fy0 - y0:fy1 - y0, fx0 - x0:fx1 - x0]
            dst = self.rgb[fy0:fy1, fx0:fx1]
            self.rgb[fy0:fy1, fx0:fx1] = src * a + dst * (1.0 - a)
            m = a[..., 0] > 0.5
            self.truth[fy0:fy1, fx0:fx1] |= m
            ys, xs = np.nonzero(m)
            if len(ys):
                entry["box"] = [int(fx0 + xs.min()), int(fy0 + ys.min()),
                                int(fx0 + xs.max() + 1), int(fy0 + ys.max() + 1)]
        # The full cut-out's box, also where it runs off the frame.
        entry["placed"] = [x0, y0, x0 + w, y0 + h]
        self.persons.append(entry)
        return entry

    def save(self, out, stem):
        Image.fromarray(np.clip(np.rint(self.rgb), 0, 255).astype(np.uint8)).save(
            os.path.join(out, "frames", stem + ".png"))
        Image.fromarray(self.truth.astype(np.uint8) * 255, mode="L").save(
            os.path.join(out, "truth", stem + ".png"), optimize=True)


def clamp_cx(name, height_frac, fx, mirror=False):
    """Column for a cut-out centred at fraction fx of the width, moved in so
    the whole cut-out is in the frame."""
    rs, _ = scaled(name, height_frac * H, mirror)
    w = rs.shape[1]
    return float(np.clip(fx * W, w / 2 + 2, W - w / 2 - 2))


def make_sweep(out):
    cases = []
    for bg_kind in ("dark", "busy"):
        bg = background(bg_kind)
        for name in CUTOUTS:
            for pct in SWEEP_HEIGHTS:
                for fx in SWEEP_X:
                    stem = f"sweep-{bg_kind}-{name}-h{pct}-x{int(fx * 100)}"
                    f = Frame(bg)
                    f.paste(name, pct / 100, clamp_cx(name, pct / 100, fx))
                    f.save(out, stem)
                    cases.append({"case": stem, "kind": "sweep", "background": bg_kind,
                                  "cutout": name, "height_pct": pct, "x_pct": int(fx * 100),
                                  "frames": [stem], "persons": [f.persons]})
    return cases


# The group: who stands where, at what height.
GROUP = (("player", 0.60, 0.18, False), ("camera", 0.40, 0.52, False),
         ("player", 0.25, 0.84, True))


def make_group(out):
    cases = []
    for bg_kind in ("dark", "busy"):
        stem = f"group-{bg_kind}"
        f = Frame(background(bg_kind))
        for i, (name, hf, fx, mirror) in enumerate(GROUP):
            f.paste(name, hf, fx * W, mirror=mirror, label=f"{name}-{int(hf * 100)}")
        f.save(out, stem)
        cases.append({"case": stem, "kind": "group", "background": bg_kind,
                      "frames": [stem], "persons": [f.persons]})
    return cases


def bob(i, period=12, amount=0.006):
    """A walker's feet rise and fall a little with each step."""
    return -abs(np.sin(np.pi * i / period)) * amount * H


def make_walkin(out, n=60, fps=24):
    """The player walks in from the left edge, growing from 15 % to 55 % of
    the height (coming towards the camera) on the busy background."""
    bg = background("busy")
    stems, persons, first_whole = [], [], None
    for i in range(n):
        t = i / (n - 1)
        hf = 0.15 + 0.40 * t
        rs, _ = scaled("player", hf * H)
        w = rs.shape[1]
        # Its back edge starts 80 % of its width off the left edge (only the
        # front fifth in the picture), reaches the edge a quarter of the way
        # through, and then goes on to 30 % of the width.
        if t < 0.25:
            left = -0.8 * w * (1 - t / 0.25)
        else:
            left = (t - 0.25) / 0.75 * 0.30 * W
        cx = left + w / 2
        stem = f"walkin-{i:03d}"
        f = Frame(bg)
        e = f.paste("player", hf, cx, feet=FLOOR + bob(i))
        if e["whole"] and first_whole is None:
            first_whole = i
        f.save(out, stem)
        stems.append(stem)
        persons.append(f.persons)
    return [{"case": "walkin", "kind": "walkin", "background": "busy", "fps": fps,
             "frames": stems, "persons": persons, "first_whole": first_whole}]


def make_crossing(out, n=24, fps=24):
    """The player at half the height crosses the whole width, from wholly off
    the left edge to wholly off the right."""
    cases = []
    for bg_kind in ("busy", "dark"):
        bg = background(bg_kind)
        rs, _ = scaled("player", 0.5 * H)
        w = rs.shape[1]
        stems, persons, first_whole = [], [], None
        for i in range(n):
            t = i / (n - 1)
            cx = -w / 2 + t * (W + w)
            stem = f"crossing-{bg_kind}-{i:03d}"
            f = Frame(bg)
            e = f.paste("player", 0.5, cx, feet=FLOOR + bob(i, period=6))
            if e["whole"] and first_whole is None:
                first_whole = i
            f.save(out, stem)
            stems.append(stem)
            persons.append(f.persons)
        cases.append({"case": f"crossing-{bg_kind}", "kind": "crossing", "background": bg_kind,
                      "fps": fps, "frames": stems, "persons": persons,
                      "first_whole": first_whole})
    return cases


def make_small(out, n=24, fps=24, count=8, seed=7):
    """Eight small people (about 15 % of the height) walking across the busy
    street picture, each on a floor row of its own, some mirrored."""
    rng = np.random.default_rng(seed)
    bg = background("busy")
    walkers = []
    for k in range(count):
        hf = 0.15 * rng.uniform(0.9, 1.1)
        name = "player"
        mirror = bool(k % 2)
        feet = rng.uniform(0.62, 0.95) * H
        start = rng.uniform(0.06, 0.94) * W
        speed = rng.uniform(2.0, 6.0) * (-1 if mirror else 1)
        walkers.append((name, hf, mirror, feet, start, speed))
    # Farther people (higher feet) are drawn first, nearer ones over them.
    walkers.sort(key=lambda w: w[3])
    stems, persons = [], []
    for i in range(n):
        f = Frame(bg)
        for k, (name, hf, mirror, feet, start, speed) in enumerate(walkers):
            f.paste(name, hf, start + speed * i, mirror=mirror, feet=feet + bob(i + k),
                    label=f"walker{k}")
        stem = f"small-{i:03d}"
        f.save(out, stem)
        stems.append(stem)
        persons.append(f.persons)
    return [{"case": "small", "kind": "small", "background": "busy", "fps": fps,
             "frames": stems, "persons": persons, "first_whole": 0}]


# The street video: vtest.avi (768x576, 10 fps) has a static camera and a few
# people walking, each about 15 to 20 % of the picture high. Its middle 16:9
# band (rows 72..504) is scaled to the frame. The truth is background
# subtraction: the median of every 5th frame of the whole video is the empty
# scene, and a pixel whose colour differs from it by more than STREET_THRESHOLD
# (after a 5x5 box blur of both) is a person, cleaned by an opening and a
# closing and cut to the upright parts larger than STREET_MIN_AREA.
STREET_FIRST, STREET_COUNT = 300, 24
STREET_THRESHOLD = 28.0
STREET_MIN_AREA = 250
STREET_MIN_HEIGHT = 25


def video_frames(path, every=1):
    cmd = ["ffmpeg", "-loglevel", "error", "-i", path]
    if every > 1:
        cmd += ["-vf", f"select=not(mod(n\\,{every}))", "-vsync", "0"]
    cmd += ["-f", "rawvideo", "-pix_fmt", "rgb24", "-"]
    raw = subprocess.run(cmd, check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype=np.uint8).reshape(-1, 576, 768, 3)


def make_street(out):
    from scipy import ndimage
    path = f"{OPENCV}/vtest.avi"
    frames = video_frames(path)
    bgm = np.median(frames[::5].astype(np.float32), axis=0)
    stems, persons = [], []
    blur = lambda a: ndimage.uniform_filter(a, size=(5, 5, 1))
    bgb = blur(bgm)
    for i in range(STREET_COUNT):
        fr = frames[STREET_FIRST + i]
        d = np.sqrt(((blur(fr.astype(np.float32)) - bgb) ** 2).sum(-1))
        m = d > STREET_THRESHOLD
        m = ndimage.binary_opening(m, iterations=1)
        m = ndimage.binary_closing(m, iterations=2)
        m = ndimage.binary_fill_holes(m)
        lab, k = ndimage.label(m)
        sizes = ndimage.sum(m, lab, range(1, k + 1))
        # People are upright blobs; the barrier tape flapping in the wind is
        # long and flat, and is not kept.
        upright = np.array([(sl[0].stop - sl[0].start) >= STREET_MIN_HEIGHT and
                            (sl[0].stop - sl[0].start) >= 0.6 * (sl[1].stop - sl[1].start)
                            for sl in ndimage.find_objects(lab)], dtype=bool)
        keep = np.isin(lab, 1 + np.nonzero((sizes >= STREET_MIN_AREA) & upright)[0])
        band = slice(72, 504)
        rgb = Image.fromarray(fr[band]).resize((W, H), Image.LANCZOS)
        tr = Image.fromarray(keep[band].astype(np.float32), mode="F").resize((W, H), Image.BILINEAR)
        tr = np.asarray(tr) > 0.5
        stem = f"street-{i:03d}"
        rgb.save(os.path.join(out, "frames", stem + ".png"))
        Image.fromarray(tr.astype(np.uint8) * 255, mode="L").save(
            os.path.join(out, "truth", stem + ".png"), optimize=True)
        lab2, k2 = ndimage.label(tr)
        boxes = []
        for sl in ndimage.find_objects(lab2):
            boxes.append({"name": "blob", "box": [sl[1].start, sl[0].start, sl[1].stop, sl[0].stop]})
        stems.append(stem)
        persons.append(boxes)
    return [{"case": "street", "kind": "street", "background": "video", "fps": 10,
             "frames": stems, "persons": persons, "first_whole": 0,
             "truth_from": "background subtraction (median of vtest.avi)"}]


# Two people in an ordinary indoor photograph (basketball1.png, 640x480),
# boxed by hand around the whole visible person, in the photograph's pixels.
# The man on the right is cut off by the picture's right and bottom edges.
# The photograph is scaled to 960x720 and centred, with black bars left and
# right, so that nobody is cropped.
INDOOR_BOXES = (("left man, whole body", (34, 78, 162, 480)),
                ("right man, cut off right and below", (434, 22, 640, 480)))


def make_indoor(out):
    with Image.open(f"{OPENCV}/basketball1.png") as im:
        im = im.convert("RGB").resize((960, 720), Image.LANCZOS)
    frame = Image.new("RGB", (W, H))
    frame.paste(im, (160, 0))
    stem = "indoor-basketball"
    frame.save(os.path.join(out, "frames", stem + ".png"))
    s = 720 / 480
    boxes = [{"name": n, "box": [int(round(160 + x0 * s)), int(round(y0 * s)),
                                 int(round(160 + x1 * s)), int(round(y1 * s))]}
             for n, (x0, y0, x1, y1) in INDOOR_BOXES]
    return [{"case": stem, "kind": "indoor", "background": "photo", "frames": [stem],
             "persons": [boxes], "truth": None}]


MAKERS = {"sweep": make_sweep, "group": make_group, "walkin": make_walkin,
          "crossing": make_crossing, "small": make_small, "street": make_street,
          "indoor": make_indoor}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("out")
    ap.add_argument("--only", nargs="*", help="case kinds or names")
    args = ap.parse_args()
    for d in ("frames", "truth"):
        os.makedirs(os.path.join(args.out, d), exist_ok=True)
    cases = []
    for kind, maker in MAKERS.items():
        made = None
        if args.only and kind not in args.only:
            made = [c for c in maker.__call__(args.out)] if any(
                o.startswith(kind) for o in args.only) else None
            if made is None:
                continue
            made = [c for c in made if c["case"] in args.only or kind in args.only]
        else:
            made = maker(args.out)
        cases += made
        print(f"{kind}: {len(made)} case(s)", file=sys.stderr)
    path = os.path.join(args.out, "cases.jsonl")
    # With --only, the other cases already in the file are kept.
    old = []
    if args.only and os.path.exists(path):
        names = {c["case"] for c in cases}
        with open(path) as fh:
            old = [json.loads(l) for l in fh if l.strip()]
        old = [c for c in old if c["case"] not in names]
    with open(path, "w") as fh:
        for c in old + cases:
            fh.write(json.dumps(c) + "\n")


if __name__ == "__main__":
    main()
