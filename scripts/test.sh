#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests.
#   scripts/test.sh              the ordinary build (build/)
#   scripts/test.sh --sanitize   the address+undefined sanitizer build (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=build
options=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
  options=(-DCMAKE_BUILD_TYPE=Debug "-DDYN_SANITIZE=address,undefined")
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi

bash scripts/build.sh "$build_dir" "${options[@]}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j "${DYN_JOBS:-$(nproc)}"
