#!/usr/bin/env bash
# Sets everything up, checks the include layers, builds the Linux and the
# Windows plugin, and runs every test: unit, GL on llvmpipe, host, threads
# and the Windows DLL's under Wine
# (with the release archives, which scripts/package.sh writes first); the
# thread tests under AddressSanitizer and ThreadSanitizer; then the fuzzers
# over plugMain replay their corpus and reproducers and fuzz for a minute.
# Arguments go to ctest (e.g. -L host).
#
# The builds are independent, so they run side by side (each one's output in
# build-logs/, shown when it fails); so do the sanitizer runs and the fuzzers,
# which run for a fixed time. ctest runs alone: some tests measure time.
# Each phase's time is printed as it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
phase_start=$SECONDS
phase_done() {
  local took=$((SECONDS - phase_start))
  printf 'phase %s: %d min %02d s\n' "$1" $((took / 60)) $((took % 60))
  phase_start=$SECONDS
}
bash scripts/setup.sh --windows-tests --fuzz --browser --node --gl-tools
# Every include points to a lower layer (docs/architecture.md); a second.
python3 scripts/check-layers.py
mkdir -p build-logs
phase_done setup

# Runs the named jobs (name=command) side by side; fails, with the failed
# jobs' logs, when any of them fails.
side_by_side() {
  local names=() pids=() job
  for job in "$@"; do
    names+=("${job%%=*}")
    bash -c "${job#*=}" > "build-logs/${job%%=*}.log" 2>&1 &
    pids+=($!)
  done
  local failed=0 i
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "${names[$i]}: done"
    else
      failed=1
      echo "${names[$i]} FAILED:"
      tail -n 80 "build-logs/${names[$i]}.log"
    fi
  done
  return "$failed"
}

side_by_side \
  "windows-build=bash scripts/build-windows.sh" \
  "linux-build=BLOOMVALE_WINDOWS_DIR='$PWD/build-windows/bin' bash scripts/build.sh" \
  "sanitizer-builds=bash scripts/sanitize.sh build && bash scripts/fuzz.sh build"
phase_done builds
bash scripts/package.sh
phase_done package
# ctest starts the tests it knows to be long first, so that none is left
# running alone at the end; a fresh build knows none, so it starts with the
# times of a two-core run (tests/ctest-costs.txt: name, runs, seconds).
costs=build/Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ctest-costs.txt "$costs"
fi
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
phase_done ctest
side_by_side "sanitizers=bash scripts/sanitize.sh run" "fuzz=bash scripts/fuzz.sh run 60"
cat build-logs/sanitizers.log build-logs/fuzz.log
phase_done "sanitizers and fuzzers"
printf 'test command: %d min %02d s\n' $((SECONDS / 60)) $((SECONDS % 60))
