#!/usr/bin/env bash
# Configures and builds into build/ (warnings are errors here).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOOMVALE_WERROR=ON
cmake --build build -j "$(nproc)"
