#!/usr/bin/env bash
# Builds the libFuzzer harnesses over plugMain with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer (into build-fuzz/), and runs each for the
# given number of seconds (default 60) from the seed corpus in tests/fuzz/corpus.
# Found inputs go to build-fuzz/corpus-*; a crash or sanitizer report fails
# the run and leaves the input as build-fuzz/crash-*.
#   bash scripts/fuzz.sh            # 60 s each, as the test command runs it
#   bash scripts/fuzz.sh 3600       # an hour each, by hand
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/setup.sh --fuzz

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBLOOMVALE_FUZZ=ON -DBLOOMVALE_TESTS=OFF -DBLOOMVALE_TOOLS=OFF > /dev/null
cmake --build build-fuzz -j "$(nproc)" --target plugmain_fuzzer plugmain_gl_fuzzer

# Mesa's own allocations outlive the process; our code is checked for leaks
# by the harness without a context, and by the instance cycles of the host tests.
export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for fuzzer in plugmain_fuzzer plugmain_gl_fuzzer; do
  corpus="build-fuzz/corpus-$fuzzer"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix="build-fuzz/crash-$fuzzer-")
  if [ "$fuzzer" = plugmain_gl_fuzzer ]; then
    ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" "build-fuzz/bin/$fuzzer" "${options[@]}" "$corpus" tests/fuzz/corpus
  else
    "build-fuzz/bin/$fuzzer" "${options[@]}" "$corpus" tests/fuzz/corpus
  fi
done
