#!/usr/bin/env bash
# Sets everything up, builds, and renders the built-in performer through the
# plugin: PNG frames, an MP4 and a contact sheet of the five palettes, in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh fxhost   # the plugin, the pass-through and fxhost; not the tests
./build/bin/fxhost info
./build/bin/fxhost render --size 640x360 --duration 3 --fps 24 -o out/demo
./build/bin/fxhost render --size 640x360 --duration 8 --fps 24 --background '#202020' -o out/demo.mp4
./build/bin/fxhost sheet -o out/palettes.png
echo "Rendered: out/demo/frame_0001.png ..., out/demo.mp4, out/palettes.png"
