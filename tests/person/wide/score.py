#!/usr/bin/env python3
"""Scores person masks against the wide-shot cases of make_wide.py.

  score.py CASES_DIR MASKS_DIR [--json FILE] [--md FILE] [--suffix -refined]

CASES_DIR is what make_wide.py wrote (cases.jsonl, truth/); MASKS_DIR holds a
mask for every frame, <stem><suffix>.png (person_mask's -refined pictures by
default), of any size: it is scaled to 1280x720 bilinearly and a pixel is a
person where it is above one half (the first channel; RGBA and grey masks
both work). The truth is a person where above one half too.

What is measured:
- every still frame: IoU = |ours ∩ truth| / |ours ∪ truth| over the frame;
- group: also each person's IoU inside their box grown by 15 % of their
  height on every side (the box cut to the frame);
- indoor (boxes only, no truth picture): the fraction of each box masked, and
  the fraction of the frame outside all boxes that is masked;
- sequences (walkin, crossing, small, street): the IoU of every frame (none
  where both masks are empty), their mean, the first frame at or after the
  person is wholly in the picture whose IoU is at least 0.5, and flicker: for
  each pair of consecutive frames, the pixels whose mask crosses one half
  between them, counted only where the truth is the same in both and more
  than 3 pixels from the truth's edge in both, as a fraction of the frame.

The markdown table goes to stdout (and --md); --json writes every number.
Needs NumPy, Pillow and SciPy (Debian: python3-numpy python3-pil python3-scipy).
"""
import argparse
import json
import os
import sys

import numpy as np
from PIL import Image
from scipy import ndimage

W, H = 1280, 720
EDGE_MARGIN = 3.0
GROW = 0.15
SEQUENCES = ("walkin", "crossing", "small", "street")


def load_mask(path):
    if not os.path.exists(path):
        sys.exit(f"score.py: no mask {path}")
    with Image.open(path) as im:
        im.load()
        if im.mode in ("RGB", "RGBA", "LA", "P"):
            im = im.convert("RGBA" if im.mode != "LA" else "LA").getchannel(0)
        elif im.mode != "L":
            im = im.convert("L")
        f = Image.fromarray(np.asarray(im, dtype=np.float32), mode="F")
    if f.size != (W, H):
        f = f.resize((W, H), Image.BILINEAR)
    return np.asarray(f) > 127.5


def load_truth(cases_dir, stem):
    with Image.open(os.path.join(cases_dir, "truth", stem + ".png")) as im:
        t = np.asarray(im.convert("L"))
    if t.shape != (H, W):
        sys.exit(f"score.py: truth {stem} is not {W}x{H}")
    return t > 127


def iou(a, b):
    union = np.count_nonzero(a | b)
    if union == 0:
        return None
    return np.count_nonzero(a & b) / union


def grown(box, frac):
    x0, y0, x1, y1 = box
    g = frac * (y1 - y0)
    return (max(0, int(np.floor(x0 - g))), max(0, int(np.floor(y0 - g))),
            min(W, int(np.ceil(x1 + g))), min(H, int(np.ceil(y1 + g))))


def far_from_edge(truth):
    """Pixels more than EDGE_MARGIN from the truth's edge (the boundary
    between person and not)."""
    edge = truth ^ ndimage.binary_erosion(truth, border_value=0)
    edge |= ~truth & ndimage.binary_dilation(truth)
    if not edge.any():
        return np.ones_like(truth)
    return ndimage.distance_transform_edt(~edge) > EDGE_MARGIN


def score_still(case, cases_dir, masks_dir, suffix):
    stem = case["frames"][0]
    ours = load_mask(os.path.join(masks_dir, stem + suffix + ".png"))
    r = {"case": case["case"], "kind": case["kind"], "background": case["background"]}
    if case["kind"] == "indoor":
        inside = np.zeros((H, W), dtype=bool)
        r["boxes"] = []
        for p in case["persons"][0]:
            x0, y0, x1, y1 = p["box"]
            inside[y0:y1, x0:x1] = True
            r["boxes"].append({"name": p["name"], "box": p["box"],
                               "coverage": float(ours[y0:y1, x0:x1].mean())})
        r["outside_masked"] = float(ours[~inside].mean())
        return r
    truth = load_truth(cases_dir, stem)
    r["iou"] = iou(ours, truth)
    for key in ("cutout", "height_pct", "x_pct"):
        if key in case:
            r[key] = case[key]
    if case["kind"] == "group":
        r["persons"] = []
        for p in case["persons"][0]:
            x0, y0, x1, y1 = grown(p["box"], GROW)
            r["persons"].append({"name": p["name"], "height_pct": p["height_pct"], "box": p["box"],
                                 "iou": iou(ours[y0:y1, x0:x1], truth[y0:y1, x0:x1])})
    return r


def score_sequence(case, cases_dir, masks_dir, suffix):
    ious, flicker = [], []
    prev = None
    for stem in case["frames"]:
        ours = load_mask(os.path.join(masks_dir, stem + suffix + ".png"))
        truth = load_truth(cases_dir, stem)
        ious.append(iou(ours, truth))
        far = far_from_edge(truth)
        if prev is not None:
            p_ours, p_truth, p_far = prev
            still = (truth == p_truth) & far & p_far
            flicker.append(np.count_nonzero(still & (ours != p_ours)) / (W * H))
        prev = (ours, truth, far)
    valid = [v for v in ious if v is not None]
    fw = case.get("first_whole")
    first_ok = None
    if fw is not None:
        for i in range(fw, len(ious)):
            if ious[i] is not None and ious[i] >= 0.5:
                first_ok = i
                break
    return {"case": case["case"], "kind": case["kind"], "background": case["background"],
            "frames": len(ious), "iou": ious,
            "mean_iou": float(np.mean(valid)) if valid else None,
            "min_iou": float(np.min(valid)) if valid else None,
            "first_whole": fw, "first_iou_05": first_ok,
            "flicker": flicker,
            "mean_flicker": float(np.mean(flicker)) if flicker else None,
            "max_flicker": float(np.max(flicker)) if flicker else None}


def fmt(v, digits=3):
    return "-" if v is None else f"{v:.{digits}f}"


def markdown(results):
    out = []
    sweep = [r for r in results if r["kind"] == "sweep"]
    if sweep:
        out.append("### Sweep: IoU, mean over the x positions (lowest)\n")
        out.append("| cut-out | height % | dark | busy |")
        out.append("| --- | ---: | ---: | ---: |")
        keys = sorted({(r["cutout"], r["height_pct"]) for r in sweep},
                      key=lambda k: (k[0], -k[1]))
        for name, h in keys:
            cells = []
            for bg in ("dark", "busy"):
                v = [r["iou"] or 0.0 for r in sweep
                     if r["cutout"] == name and r["height_pct"] == h and r["background"] == bg]
                cells.append(f"{np.mean(v):.3f} ({np.min(v):.3f})" if v else "-")
            out.append(f"| {name} | {h} | {cells[0]} | {cells[1]} |")
        out.append("")
    group = [r for r in results if r["kind"] == "group"]
    if group:
        out.append("### Group: IoU over the frame and in each person's grown box\n")
        names = [p["name"] for p in group[0]["persons"]]
        out.append("| case | frame | " + " | ".join(names) + " |")
        out.append("| --- | ---: | " + " | ".join("---:" for _ in names) + " |")
        for r in group:
            out.append(f"| {r['case']} | {fmt(r['iou'])} | "
                       + " | ".join(fmt(p["iou"]) for p in r["persons"]) + " |")
        out.append("")
    seq = [r for r in results if r["kind"] in SEQUENCES]
    if seq:
        out.append("### Sequences\n")
        out.append("| case | frames | mean IoU | min IoU | wholly in from | first IoU ≥ 0.5 | "
                   "flicker mean | flicker max |")
        out.append("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
        for r in seq:
            out.append(f"| {r['case']} | {r['frames']} | {fmt(r['mean_iou'])} | {fmt(r['min_iou'])} | "
                       f"{fmt(r['first_whole'], 0) if r['first_whole'] is not None else '-'} | "
                       f"{r['first_iou_05'] if r['first_iou_05'] is not None else 'never'} | "
                       f"{fmt(r['mean_flicker'], 5)} | {fmt(r['max_flicker'], 5)} |")
        out.append("")
        out.append("Per-frame IoU:\n")
        for r in seq:
            out.append(f"- {r['case']}: " + " ".join(fmt(v, 2) for v in r["iou"]))
        out.append("")
    indoor = [r for r in results if r["kind"] == "indoor"]
    if indoor:
        out.append("### Indoor: fraction of each hand-drawn box masked\n")
        out.append("| case | box | coverage |")
        out.append("| --- | --- | ---: |")
        for r in indoor:
            for b in r["boxes"]:
                out.append(f"| {r['case']} | {b['name']} | {fmt(b['coverage'])} |")
            out.append(f"| {r['case']} | outside every box | {fmt(r['outside_masked'])} |")
        out.append("")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("cases")
    ap.add_argument("masks")
    ap.add_argument("--json")
    ap.add_argument("--md")
    ap.add_argument("--suffix", default="-refined")
    ap.add_argument("--only", nargs="*", help="case kinds or names")
    args = ap.parse_args()
    with open(os.path.join(args.cases, "cases.jsonl")) as fh:
        cases = [json.loads(l) for l in fh if l.strip()]
    if args.only:
        cases = [c for c in cases if c["kind"] in args.only or c["case"] in args.only]
    results = []
    for c in cases:
        if c["kind"] in SEQUENCES:
            results.append(score_sequence(c, args.cases, args.masks, args.suffix))
        else:
            results.append(score_still(c, args.cases, args.masks, args.suffix))
    md = markdown(results)
    print(md)
    if args.md:
        with open(args.md, "w") as fh:
            fh.write(md + "\n")
    if args.json:
        with open(args.json, "w") as fh:
            json.dump(results, fh, indent=1)


if __name__ == "__main__":
    main()
