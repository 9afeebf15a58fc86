#!/usr/bin/env bash
# Builds the libFuzzer harnesses over plugMain and over the person model
# reader with clang (into build-fuzz/;
# AddressSanitizer and UndefinedBehaviorSanitizer, and coverage hooks in all
# of the plugin's code), replays the seed corpus and every crash reproducer
# once, then fuzzes each harness for the given number of seconds (default
# 60), all side by side. Found inputs go to build-fuzz/corpus-*; a crash or
# sanitizer report fails the run and leaves the input as build-fuzz/crash-*.
#   bash scripts/fuzz.sh            # 60 s each, as the test command runs it
#   bash scripts/fuzz.sh 3600       # an hour each, by hand
#   bash scripts/fuzz.sh build      # only build the harnesses
#   bash scripts/fuzz.sh run 60     # only replay and fuzz (built before)
set -euo pipefail
cd "$(dirname "$0")/.."
step=all
case "${1:-}" in
  build | run) step=$1; shift ;;
esac
seconds="${1:-60}"

if [ "$step" != run ]; then
  bash scripts/setup.sh --fuzz
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBLOOMVALE_FUZZ=ON -DBLOOMVALE_TESTS=OFF -DBLOOMVALE_TOOLS=OFF > /dev/null
  cmake --build build-fuzz -j "$(nproc)" --target plugmain_fuzzer plugmain_gl_fuzzer tflite_reader_fuzzer
fi
[ "$step" != build ] || exit 0

# Mesa's own allocations outlive the process; our code is checked for leaks
# by the harness without a context, and by the instance cycles of the host tests.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
asan_options() {
  if [ "$1" = plugmain_gl_fuzzer ]; then echo "abort_on_error=0:detect_leaks=0"; else echo "abort_on_error=0:detect_leaks=1"; fi
}

fuzzers=(plugmain_fuzzer plugmain_gl_fuzzer tflite_reader_fuzzer)
# Each harness's seed corpus: host call sequences, or model files.
corpus_of() {
  if [ "$1" = tflite_reader_fuzzer ]; then echo tests/fuzz/tflite-corpus; else echo tests/fuzz/corpus; fi
}

# Regression step: every seed and every reproducer of a mended crash, once.
for fuzzer in "${fuzzers[@]}"; do
  mapfile -t inputs < <(find -L "$(corpus_of "$fuzzer")" tests/fuzz/regressions -type f ! -name '*.md' | sort)
  echo "replaying ${#inputs[@]} inputs through $fuzzer"
  ASAN_OPTIONS="$(asan_options "$fuzzer")" "build-fuzz/bin/$fuzzer" -timeout=30 -rss_limit_mb=4096 "${inputs[@]}" \
    > "build-fuzz/replay-$fuzzer.log" 2>&1 || { cat "build-fuzz/replay-$fuzzer.log"; exit 1; }
done

# Every harness side by side, each for the given time.
pids=()
for fuzzer in "${fuzzers[@]}"; do
  corpus="build-fuzz/corpus-$fuzzer"
  mkdir -p "$corpus"
  ASAN_OPTIONS="$(asan_options "$fuzzer")" "build-fuzz/bin/$fuzzer" -max_total_time="$seconds" -timeout=30 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="build-fuzz/crash-$fuzzer-" "$corpus" \
    "$(corpus_of "$fuzzer")" > "build-fuzz/fuzz-$fuzzer.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!fuzzers[@]}"; do
  fuzzer=${fuzzers[$i]}
  if wait "${pids[$i]}"; then
    echo "$fuzzer:"
    grep -E "INFO: Loaded|^#[0-9]+.*DONE|stat::number_of_executed_units|plugMain calls" "build-fuzz/fuzz-$fuzzer.log" || true
  else
    status=1
    echo "$fuzzer FAILED:"
    tail -n 60 "build-fuzz/fuzz-$fuzzer.log"
  fi
done
exit "$status"
