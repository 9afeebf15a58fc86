#!/usr/bin/env python3
"""Remakes the test pictures in this folder from the Debian packages that ship
them (LICENSES.md names each one's source, author and licence).

  python3 tests/person/pictures/make_pictures.py [OUT_DIR]

For each picture it writes
  <stem>.png           the photograph as PNG: at full size when that PNG is
                       under 300,000 bytes, else scaled down (aspect kept) to 384
                       pixels on the long side;
  <stem>-256x144.png   stretched, not letterboxed, to the landscape model's
                       input size, RGB;
  <stem>-256x256.png   stretched to the square model's input size, RGB.
The two stretched versions are made from the original, not from <stem>.png.
Every downscale is Pillow's BOX filter, which is separable: first each row,
then each column, and each pass is rounded to 8 bits. In one pass a target
pixel j of n/m source pixels per target is the plain mean of the source pixels
i whose centres lie in its footprint, j*n/m < i + 0.5 <= (j+1)*n/m (each one
counted whole, no fractional edge weights), on the 8-bit sRGB values as stored
(no linearisation).

Needs Pillow (Debian: python3-pil) and the source packages python3-skimage
and python-matplotlib-data.
"""
import io
import os
import sys

try:
    from PIL import Image
except ImportError as e:
    sys.exit(f"make_pictures.py: {e}; install python3-pil (Debian) and run with the python3 that has it")

SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data"
MATPLOTLIB = "/usr/share/matplotlib/mpl-data/sample_data"

# stem: (source file, whether a person is in it)
PICTURES = {
    "astronaut": (f"{SKIMAGE}/astronaut.png", True),
    "camera": (f"{SKIMAGE}/camera.png", True),
    "grace_hopper": (f"{MATPLOTLIB}/grace_hopper.jpg", True),
    "rocket": (f"{SKIMAGE}/rocket.jpg", False),
    "coffee": (f"{SKIMAGE}/coffee.png", False),
    "chelsea": (f"{SKIMAGE}/chelsea.png", False),
}
MODEL_SIZES = [(256, 144), (256, 256)]
FULL_SIZE_LIMIT = 300_000  # bytes
LONG_SIDE = 384


def png_bytes(im):
    buffer = io.BytesIO()
    im.save(buffer, format="PNG", optimize=True)
    return buffer.getvalue()


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out_dir, exist_ok=True)
    for stem, (source, _) in PICTURES.items():
        if not os.path.exists(source):
            sys.exit(f"make_pictures.py: {source} is missing (install python3-skimage and python-matplotlib-data)")
        with Image.open(source) as im:
            im.load()
            # Grey stays grey in the base copy (smaller); the model inputs are RGB.
            base = im if im.mode in ("RGB", "L") else im.convert("RGB")
        data = png_bytes(base)
        if len(data) >= FULL_SIZE_LIMIT:
            scale = LONG_SIDE / max(base.size)
            size = (round(base.size[0] * scale), round(base.size[1] * scale))
            data = png_bytes(base.resize(size, Image.Resampling.BOX))
        with open(os.path.join(out_dir, f"{stem}.png"), "wb") as f:
            f.write(data)
        rgb = base.convert("RGB")
        for w, h in MODEL_SIZES:
            with open(os.path.join(out_dir, f"{stem}-{w}x{h}.png"), "wb") as f:
                f.write(png_bytes(rgb.resize((w, h), Image.Resampling.BOX)))


if __name__ == "__main__":
    main()
