#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format (.clang-format at the
# root) makes of it; clang-format names each place. Reformat with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
files="$(git ls-files '*.cpp' '*.h')"  # an assignment, so that a failing git stops the script
if [ -z "$files" ]; then
  echo "check-format.sh: git lists no C++ files" >&2
  exit 1
fi
# The repository's paths hold no blanks.
# shellcheck disable=SC2086
if ! clang-format --dry-run --Werror $files; then
  echo "Not formatted with clang-format: reformat the files above with clang-format -i" >&2
  exit 1
fi
