#!/usr/bin/env bash
# Builds the request-parsing fuzz target with clang's libFuzzer (address and undefined-behaviour
# sanitizers) in build-fuzz/ and runs it for a bounded time.
#   scripts/fuzz.sh [SECONDS]     default 30 seconds
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
out=build-fuzz
mkdir -p "$out/corpus"
cp -n fuzz/seeds/* "$out/corpus/" 2>/dev/null || true

sources=(
  fuzz/RequestFuzzer.cpp
  src/platform/rest/HttpRequestReader.cpp
  src/platform/rest/RequestParameters.cpp
  src/platform/rest/RequestRouter.cpp
  src/platform/rest/ReplyCompression.cpp
  src/platform/rest/TDWParams.cpp
  src/platform/rtl/IntegerText.cpp
  src/platform/rtl/TStringList.cpp
)
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Isrc "${sources[@]}" -lz -o "$out/request_fuzzer"

"$out/request_fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 "$out/corpus"
