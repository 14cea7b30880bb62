#!/usr/bin/env bash
# Whole-program benchmarks: build/dynserver, headless, on demo databases of the demo generator,
# each measured side by side with its reference in one run on loopback.
#   bench/program/run.sh ver|converters|him|memory|all
# Environment: DYN_BUILD_DIR (default build), DYN_BENCH_SECONDS per wrk run (default 5),
# DYN_JOBS build jobs (default 3), DYN_MEMORY_REQUESTS (default 1000000), DYN_NGINX_WORKERS the
# reference nginx's worker processes (default auto: one per core, as dynserver's I/O threads).
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir="$PWD"

build_dir="${DYN_BUILD_DIR:-build}"
seconds="${DYN_BENCH_SECONDS:-5}"
what="${1:-all}"
case "$what" in ver|converters|him|memory|all) ;; *) echo "usage: $0 ver|converters|him|memory|all" >&2; exit 2 ;; esac

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  cmake -S . -B "$build_dir" >/dev/null
fi
[ -n "${DYN_NO_BUILD:-}" ] || cmake --build "$build_dir" --target dynserver dyndemo bench_query_loop -j "${DYN_JOBS:-3}" >/dev/null
build_dir="$(cd "$build_dir" && pwd)"
dyndemo="$build_dir/dyndemo"
loop="$build_dir/bench/program/bench_query_loop"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Generates demo databases into $work/NAME once: demo NAME [dyndemo options].
demo() {
  local name="$1"; shift
  [ -d "$work/$name" ] || "$dyndemo" "$work/$name" "$@" >/dev/null
  echo "$work/$name"
}

# Starts dynserver on a demo folder; sets server_pid and server_port.
start_server() {
  local data="$1" run
  run="$(mktemp -d "$work/run-XXXX")"
  printf '{"DBAsutp":{"Server":"%s/asutp","Username":"ASUTP"},"DBHim":{"Server":"%s/lab","Username":"LAB"},"ServicePort":0}\n' \
    "$data" "$data" >"$run/settings.json"
  (cd "$run" && QT_QPA_PLATFORM=offscreen exec "$build_dir/dynserver" >"$run/out.log" 2>"$run/err.log") &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 300); do
    server_port="$(sed -n 's/^Listening on port \([0-9]*\)$/\1/p' "$run/out.log")"
    [ -n "$server_port" ] && return 0
    sleep 0.1
  done
  echo "dynserver did not start: $(cat "$run/err.log")" >&2
  exit 1
}

stop_server() {
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# Starts nginx returning BODY with the headers dynserver sends; sets nginx_port.
start_nginx() {
  local body="$1" dir="$work/nginx"
  nginx_port="$(free_port)"
  mkdir -p "$dir/logs"
  cat >"$dir/nginx.conf" <<CONF
worker_processes ${DYN_NGINX_WORKERS:-auto};
daemon off;
pid $dir/nginx.pid;
error_log $dir/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 100000000;
  server_tokens off;
  server {
    listen 127.0.0.1:$nginx_port;
    location / {
      default_type "application/json; charset=utf-8";
      add_header Content-Encoding "utf-8";
      add_header Access-Control-Allow-Origin "*";
      return 200 '$body';
    }
  }
}
CONF
  nginx -p "$dir" -e "$dir/logs/error.log" -c "$dir/nginx.conf" 2>/dev/null &
  pids+=("$!")
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && return 0; sleep 0.1; done
}

# wrk URL CONNECTIONS -> "requests/s median p99 errors"
wrk_run() {
  local url="$1" connections="$2" threads
  threads=$(( connections < 4 ? connections : 4 ))
  wrk -t "$threads" -c "$connections" -d "${seconds}s" --latency "$url" |
    awk '/Requests\/sec/ {rps=$2} /^ +50%/ {p50=$2} /^ +99%/ {p99=$2}
         /Non-2xx|Socket errors/ {err=err $0 ";"}
         END {if (err == "") err="none"; gsub(/ /, "", err); print rps, p50, p99, err}'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# wrk prints latencies with a unit; this gives microseconds.
micros() {
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) f = 1; else if (v ~ /ms$/) f = 1000;
                         else if (v ~ /s$/) f = 1000000; else f = 1; printf "%.0f", n * f }'
}

bench_ver() {
  echo "== ver: dynserver vs nginx (worker_processes ${DYN_NGINX_WORKERS:-auto}) returning the same body (wrk keep-alive, ${seconds}s each)"
  start_server "$(demo small)"
  local body
  body="$(curl -s "http://127.0.0.1:$server_port/api/ver")"
  start_nginx "$body"
  printf '%-6s | %-32s | %-32s | %s\n' "conns" "dynserver req/s  p50  p99" "nginx req/s  p50  p99" "ratio"
  for connections in 1 16 256; do
    read -r s_rps s_p50 s_p99 s_err < <(wrk_run "http://127.0.0.1:$server_port/api/ver" "$connections")
    read -r n_rps n_p50 n_p99 n_err < <(wrk_run "http://127.0.0.1:$nginx_port/api/ver" "$connections")
    printf '%-6s | %10s %9s %9s | %10s %9s %9s | %s  (errors: %s / %s)\n' "$connections" \
      "$s_rps" "$s_p50" "$s_p99" "$n_rps" "$n_p50" "$n_p99" "$(ratio "$s_rps" "$n_rps")" "$s_err" "$n_err"
  done
  stop_server
}

# The query loop's rate, the best of three runs: one run on a busy virtual CPU can come out at
# two thirds of another, and the ceiling is what the machine can do.
best_loop_rate() {
  local route="$1" folder="$2"
  for _ in 1 2 3; do "$loop" "$route" "$folder" "$seconds" | awk '/queries\/s/ {print $2}'; done |
    sort -n | tail -1
}

bench_converters() {
  echo "== tovrel, dynmnlz: dynserver vs the same query in a loop on one session (${seconds}s each)"
  local data
  data="$(demo small)"
  start_server "$data"
  printf '%-8s | %-10s | %-26s | %-26s | %s\n' "route" "ceiling/s" "1 conn req/s (ratio)" "16 conns req/s (ratio)" "errors"
  for route in tovrel dynmnlz; do
    local ceiling one sixteen e1 e16
    ceiling="$(best_loop_rate "$route" "$data/asutp")"
    read -r one _ _ e1 < <(wrk_run "http://127.0.0.1:$server_port/api/$route" 1)
    read -r sixteen _ _ e16 < <(wrk_run "http://127.0.0.1:$server_port/api/$route" 16)
    printf '%-8s | %10s | %12s (%s)        | %12s (%s)        | %s / %s\n' "$route" "$ceiling" \
      "$one" "$(ratio "$one" "$ceiling")" "$sixteen" "$(ratio "$sixteen" "$ceiling")" "$e1" "$e16"
  done
  stop_server
}

# The same number of samples a day in both databases: a larger laboratory database covers
# more days, as a real one grows.
bench_him() {
  echo "== him: latency on 10 thousand and 1 million samples (330 samples a day), wrk 1 connection, ${seconds}s each"
  local small large
  small="$(demo lab10k --samples 10000 --days 30)"
  large="$(demo lab1m --samples 1000000 --days 3000)"
  echo "query plans (1 million samples):"
  "$loop" plans "$large/lab"
  printf '%-12s | %-24s | %-24s | %s\n' "mode" "10k p50 / p99" "1M p50 / p99" "1M/10k p50"
  declare -A p50 p99
  for size in lab10k lab1m; do
    local data="$work/$size" npl
    npl="$(sqlite3 "$data/lab/LAB.sqlite" 'select nplav from probs where nplav is not null order by data desc limit 1 offset 100')"
    start_server "$data"
    read -r _ p50["day-$size"] p99["day-$size"] _ < <(wrk_run "http://127.0.0.1:$server_port/api/him?days=1&rowend=10" 1)
    read -r _ p50["heat-$size"] p99["heat-$size"] _ < <(wrk_run "http://127.0.0.1:$server_port/api/him?npl=$npl" 1)
    stop_server
  done
  for mode in day heat; do
    printf '%-12s | %10s / %-10s | %10s / %-10s | %s\n' "$mode" \
      "${p50[$mode-lab10k]}" "${p99[$mode-lab10k]}" "${p50[$mode-lab1m]}" "${p99[$mode-lab1m]}" \
      "$(ratio "$(micros "${p50[$mode-lab1m]}")" "$(micros "${p50[$mode-lab10k]}")")"
  done
}

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# Sends mixed requests over 64 connections in runs of a few seconds until at least COUNT have
# been answered (wrk runs for a time, not a count); adds the answered ones to $mixed_total.
mixed_load() {
  local count="$1" answered=0 run_seconds
  run_seconds=$(( count > 100000 ? 10 : 1 ))
  while [ "$answered" -lt "$count" ]; do
    local out n
    out="$(wrk -t 4 -c 64 -d "${run_seconds}s" -s bench/program/mixed.lua "http://127.0.0.1:$server_port")"
    n="$(awk '/requests in/ {print $1}' <<<"$out")"
    answered=$(( answered + n ))
    if grep -qE 'Non-2xx|Socket errors' <<<"$out"; then grep -E 'Non-2xx|Socket errors' <<<"$out" >&2; fi
  done
  mixed_total=$(( mixed_total + answered ))
}

bench_memory() {
  local total="${DYN_MEMORY_REQUESTS:-1000000}"
  echo "== memory: VmRSS after 10 thousand and after $total mixed requests (log cap 10000 lines)"
  start_server "$(demo small)"
  local start first second first_count
  mixed_total=0
  start="$(rss_kb "$server_pid")"
  mixed_load 10000
  first="$(rss_kb "$server_pid")"
  first_count="$mixed_total"
  mixed_load $(( total - mixed_total ))
  second="$(rss_kb "$server_pid")"
  stop_server
  printf 'VmRSS at start %s kB, after %s requests %s kB, after %s requests %s kB, ratio %s\n' \
    "$start" "$first_count" "$first" "$mixed_total" "$second" "$(ratio "$second" "$first")"
}

echo "uptime: $(uptime)"
case "$what" in
  ver) bench_ver ;;
  converters) bench_converters ;;
  him) bench_him ;;
  memory) bench_memory ;;
  all) bench_ver; bench_converters; bench_him; bench_memory ;;
esac
