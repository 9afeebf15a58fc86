#!/usr/bin/env bash
# Sets everything up, builds, and runs the plugin through fxhost.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
./build/bin/fxhost info
