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
mkdir -p "$out"

request_sources=(
  fuzz/RequestFuzzer.cpp
  src/platform/rest/HttpRequestParser.cpp
  src/platform/rest/HttpRequestReader.cpp
  src/platform/rest/RequestParameters.cpp
  src/platform/rest/RequestRouter.cpp
  src/platform/rest/ReplyCompression.cpp
  src/platform/rest/TDWParams.cpp
  src/platform/rtl/IntegerText.cpp
  src/platform/rtl/TStringList.cpp
  src/platform/rtl/UnicodeText.cpp
  src/platform/rtl/VisibleText.cpp
)
request_libraries=(-lz -lutf8proc)
request_seeds=fuzz/request-seeds

sql_sources=(
  fuzz/SqlDialectFuzzer.cpp
  src/platform/db/OracleDialect.cpp
  src/platform/db/OracleText.cpp
  src/platform/rtl/FloatText.cpp
  src/platform/rtl/JulianDay.cpp
  src/platform/rtl/UnicodeText.cpp
)
sql_libraries=(-lsqlite3 -lutf8proc)
sql_seeds=fuzz/sql-seeds

# fuzz_target NAME: builds build-fuzz/NAME from the NAME's sources and runs it.
fuzz_target() {
  local name="$1" prefix="${1%_fuzzer}"
  local -n sources="${prefix}_sources" libraries="${prefix}_libraries" seeds="${prefix}_seeds"
  local corpus="$out/$name-corpus"
  mkdir -p "$corpus"
  cp -n "$seeds"/* "$corpus/" 2>/dev/null || true
  echo "== $name: building"
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Isrc "${sources[@]}" "${libraries[@]}" -o "$out/$name"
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
