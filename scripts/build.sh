#!/usr/bin/env bash
# Configures and builds the project: scripts/build.sh [BUILD_DIR] [extra cmake options...]
# BUILD_DIR defaults to build. Warnings are errors when CI is set.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
shift || true
options=("$@")
[ -n "${CI:-}" ] && options+=(-DDYN_WERROR=ON)

jobs="${DYN_JOBS:-$(nproc)}"
cmake -S . -B "$build_dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs"
