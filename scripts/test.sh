#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests.
#   scripts/test.sh              every test in the ordinary build (build/), which builds everything
#   scripts/test.sh --sanitize   every test in the address+undefined sanitizer build (build-asan/)
#   scripts/test.sh --tsan       the concurrency tests (the programs without Qt that run threads)
#                                in the ThreadSanitizer build (build-tsan/)
# The sanitizer builds build only the test programs and what they start (no benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=build
options=()
ctest_selection=()
case "${1:-}" in
  "") ;;
  --sanitize)
    build_dir=build-asan
    options=(-DCMAKE_BUILD_TYPE=Debug "-DDYN_SANITIZE=address,undefined")
    export DYN_TARGETS=test_programs
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    ;;
  --tsan)
    build_dir=build-tsan
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDYN_SANITIZE=thread)
    export DYN_TARGETS=concurrency_tests
    ctest_selection=(-L concurrency)
    suppressions="$PWD/scripts/tsan-suppressions.txt"
    export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions}"
    ;;
  *)
    echo "usage: scripts/test.sh [--sanitize | --tsan]" >&2
    exit 2
    ;;
esac

bash scripts/build.sh "$build_dir" "${options[@]}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j "${DYN_JOBS:-$(nproc)}" "${ctest_selection[@]}"
