#!/usr/bin/env bash
# Sets everything up, builds, and runs every test (unit, GL on llvmpipe, host).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
