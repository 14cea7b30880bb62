#!/usr/bin/env bash
# Configures and builds the project: scripts/build.sh [BUILD_DIR] [extra cmake options...]
# BUILD_DIR defaults to build. Warnings are errors when CI is set. DYN_TARGETS (blank-separated
# target names) builds only those targets instead of everything; DYN_JOBS sets the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
shift || true
options=("$@")
[ -n "${CI:-}" ] && options+=(-DDYN_WERROR=ON)

jobs="${DYN_JOBS:-$(nproc)}"
targets=()
for target in ${DYN_TARGETS:-}; do targets+=(--target "$target"); done
cmake -S . -B "$build_dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs" "${targets[@]}"
