#!/usr/bin/env bash
# The thread tests under the sanitizers: AddressSanitizer with
# UndefinedBehaviorSanitizer (in build-fuzz/, the fuzzers' build, which has
# them already) and ThreadSanitizer (build-tsan/). A report fails the run.
#   bash scripts/sanitize.sh
#   bash scripts/sanitize.sh build     # only build; `run` only runs
#   BLOOMVALE_THREAD_ROUNDS=2000 bash scripts/sanitize.sh   # longer, by hand
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}

clang_build() {
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBLOOMVALE_TESTS=OFF -DBLOOMVALE_TOOLS=OFF "${@:2}" > /dev/null
  cmake --build "$1" -j "$(nproc)" --target thread_tests
}

if [ "$step" != run ]; then
  bash scripts/setup.sh --fuzz
  clang_build build-fuzz -DBLOOMVALE_FUZZ=ON
  clang_build build-tsan -DBLOOMVALE_SANITIZE=thread
fi
[ "$step" != build ] || exit 0

# Mesa's own allocations outlive the process: leaks are checked elsewhere
# (the fuzzer without a context, the instance cycles of the host tests).
echo "thread tests, AddressSanitizer and UndefinedBehaviorSanitizer:"
ASAN_OPTIONS="detect_leaks=0:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  build-fuzz/bin/thread_tests --gtest_brief=1
echo "thread tests, ThreadSanitizer:"
TSAN_OPTIONS="suppressions=$PWD/tests/threads/tsan-mesa.supp:halt_on_error=1:second_deadlock_stack=1" \
  build-tsan/bin/thread_tests --gtest_brief=1
