#!/usr/bin/env bash
# Configures and builds into build/ (warnings are errors here): everything, or
# only the targets named, e.g. `bash scripts/build.sh fxhost` for the plugin
# and fxhost without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
# BLOOMVALE_WINDOWS_DIR (build-windows/bin of scripts/build-windows.sh) adds the Windows tests.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOOMVALE_WERROR=ON \
  ${BLOOMVALE_WINDOWS_DIR:+-DBLOOMVALE_WINDOWS_DIR="$BLOOMVALE_WINDOWS_DIR"}
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j "$(nproc)" "${targets[@]}"
