#!/usr/bin/env bash
# Sets everything up, builds the Linux and the Windows plugin, and runs every
# test (unit, GL on llvmpipe, host, and the Windows DLL's), then the fuzzers
# over plugMain for a minute each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --windows-tests
bash scripts/build-windows.sh
BLOOMVALE_WINDOWS_DIR="$PWD/build-windows/bin" bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
bash scripts/fuzz.sh 60
