#!/usr/bin/env bash
# Checks the lock contracts of src/: every source file compiled by Clang with its thread-safety
# analysis, warnings as errors (syntax only: nothing is linked or run). DYN_JOBS sets the
# parallel compilers (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."

flags="-std=c++20 -fsyntax-only -Wthread-safety -Wthread-safety-beta -Werror -Isrc -fPIC"
flags+=" $(pkg-config --cflags Qt6Widgets libutf8proc)"
if find src -name '*.cpp' -print0 | sort -z \
    | xargs -0 -n 1 -P "${DYN_JOBS:-$(nproc)}" clang++ $flags; then
  echo "thread-safety check passed"
else
  echo "thread-safety check failed" >&2
  exit 1
fi
