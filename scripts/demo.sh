#!/usr/bin/env bash
# Sets everything up, builds, and renders the built-in performer through the
# plugin into out/demo/frame_0001.png ...
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
./build/bin/fxhost info
./build/bin/fxhost render --size 640x360 --frames 72 --fps 24 -o out/demo
