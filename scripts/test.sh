#!/usr/bin/env bash
# Sets everything up, builds the Linux and the Windows plugin, and runs every
# test: unit, GL on llvmpipe, host, threads and the Windows DLL's under Wine
# (with the release archives, which scripts/package.sh writes first); the
# thread tests under AddressSanitizer and ThreadSanitizer; then the fuzzers
# over plugMain replay their corpus and reproducers and fuzz for a minute.
# Arguments go to ctest (e.g. -L host).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --windows-tests --fuzz
bash scripts/build-windows.sh
BLOOMVALE_WINDOWS_DIR="$PWD/build-windows/bin" bash scripts/build.sh
bash scripts/package.sh
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
bash scripts/sanitize.sh
bash scripts/fuzz.sh 60
