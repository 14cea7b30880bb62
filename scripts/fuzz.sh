#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) in
# build-fuzz/ and runs each for a bounded time, its corpus growing in build-fuzz/NAME-corpus/:
#   request_fuzzer   HTTP request parsing (the connections' own parser, chunked bodies and
#                    trailers included), request parameters and the REST handling of a request
#   sql_fuzzer       the Oracle dialect's tokenizer and rewrite, to_number's reader, to_char's
#                    date formats
#   scripts/fuzz.sh [SECONDS] [NAME...]     default 30 seconds each, every target
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
shift || true
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(request_fuzzer sql_fuzzer)
out=build-fuzz

# The targets and their sources are CMake's (fuzz/CMakeLists.txt): each fuzzer links the library
# it exercises, built here with coverage and the sanitizers. Warnings are the GCC builds' concern:
# Clang's are reported here, not made errors.
echo "== configuring and building ${names[*]} in $out"
CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DDYN_SANITIZE=address,undefined -DDYN_FUZZ=ON \
  -DDYN_WERROR=OFF >/dev/null
cmake --build "$out" -j "${DYN_JOBS:-$(nproc)}" --target "${names[@]}"

request_seeds=fuzz/request-seeds
sql_seeds=fuzz/sql-seeds

# fuzz_target NAME: runs build-fuzz/NAME on its corpus, seeded from fuzz/.
fuzz_target() {
  local name="$1" prefix="${1%_fuzzer}"
  local -n seeds="${prefix}_seeds"
  local corpus="$out/$name-corpus"
  mkdir -p "$corpus"
  cp -n "$seeds"/* "$corpus/" 2>/dev/null || true
  echo "== $name: fuzzing for $seconds s"
  "$out/$name" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/$name-" "$corpus"
}

for name in "${names[@]}"; do
  case "$name" in
    request_fuzzer | sql_fuzzer) fuzz_target "$name" ;;
    *) echo "unknown fuzz target: $name" >&2; exit 2 ;;
  esac
done
