#!/usr/bin/env bash
# Whole-program benchmarks: build/dynserver, headless, on demo databases of the demo generator,
# each measured side by side with its reference in one run on loopback.
#   bench/program/run.sh ver|converters|him|him-rates|memory|lanes|all
# Environment: DYN_BUILD_DIR (default build) where dynserver, dyndemo and bench_query_loop are
# built; DYN_NO_BUILD=1 uses them as they are, without configuring or building; DYN_SERVER the
# dynserver to measure (default the one in DYN_BUILD_DIR: another build's, such as an older
# revision's, is measured on the same databases against the same references); DYN_BENCH_SECONDS
# per wrk run and query loop (default 5); DYN_JOBS build jobs (default 2); DYN_MEMORY_REQUESTS
# (default 1000000); DYN_NGINX_WORKERS the reference nginx's worker processes (default auto: one
# per core, as dynserver's I/O threads); DYN_LANES_RUNS repetitions of each latency figure of the
# lanes section, the best kept (default 3).
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir="$PWD"

build_dir="${DYN_BUILD_DIR:-build}"
seconds="${DYN_BENCH_SECONDS:-5}"
what="${1:-all}"
case "$what" in ver|converters|him|him-rates|memory|lanes|all) ;; *) echo "usage: $0 ver|converters|him|him-rates|memory|lanes|all" >&2; exit 2 ;; esac

if [ -z "${DYN_NO_BUILD:-}" ]; then
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  else
    cmake -S . -B "$build_dir" >/dev/null
  fi
  cmake --build "$build_dir" --target dynserver dyndemo bench_query_loop -j "${DYN_JOBS:-2}" >/dev/null
fi
build_dir="$(cd "$build_dir" && pwd)"
dyndemo="$build_dir/dyndemo"
loop="$build_dir/bench/program/bench_query_loop"
server="$(realpath "${DYN_SERVER:-$build_dir/dynserver}")"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Generates demo databases into $work/NAME once: demo NAME [dyndemo
# options]. The generator's summary ("N samples of H heats over D days") is kept in
# $work/NAME.summary.
demo() {
  local name="$1"; shift
  [ -d "$work/$name" ] && return 0
  if ! "$dyndemo" "$work/$name" "$@" | sed 's/^dyndemo: wrote .*: //' >"$work/$name.summary"; then
    rm -rf "$work/$name"
    echo "dyndemo failed for $name" >&2
    exit 1
  fi
}

# Starts dynserver on a demo folder; sets server_pid and server_port.
start_server() {
  local data="$1" run
  run="$(mktemp -d "$work/run-XXXX")"
  printf '{"DBAsutp":{"Server":"%s/asutp","Username":"ASUTP"},"DBHim":{"Server":"%s/lab","Username":"LAB"},"ServicePort":0}\n' \
    "$data" "$data" >"$run/settings.json"
  (cd "$run" && QT_QPA_PLATFORM=offscreen exec "$server" >"$run/out.log" 2>"$run/err.log") &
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
  demo small
  start_server "$work/small"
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
#   best_loop_rate ROUTE FOLDER [NPL]
best_loop_rate() {
  local route="$1" folder="$2"
  for _ in 1 2 3; do
    "$loop" "$route" "$folder" "$seconds" "${@:3}" | awk '/queries\/s/ {print $2}'
  done | sort -n | tail -1
}

rates_header() {
  printf '%-8s | %-10s | %-26s | %-26s | %s\n' "route" "ceiling/s" "1 conn req/s (ratio)" "16 conns req/s (ratio)" "errors"
}

# rates_line ROUTE CEILING ONE_CONNECTION_RATE SIXTEEN_CONNECTIONS_RATE ERRORS_1 ERRORS_16
rates_line() {
  printf '%-8s | %10s | %12s (%s)        | %12s (%s)        | %s / %s\n' "$1" "$2" \
    "$3" "$(ratio "$3" "$2")" "$4" "$(ratio "$4" "$2")" "$5" "$6"
}

bench_converters() {
  echo "== tovrel, dynmnlz: dynserver vs the same query in a loop on one session (${seconds}s each)"
  local data
  demo small
  data="$work/small"
  start_server "$data"
  rates_header
  for route in tovrel dynmnlz; do
    local ceiling one sixteen e1 e16
    ceiling="$(best_loop_rate "$route" "$data/asutp")"
    read -r one _ _ e1 < <(wrk_run "http://127.0.0.1:$server_port/api/$route" 1)
    read -r sixteen _ _ e16 < <(wrk_run "http://127.0.0.1:$server_port/api/$route" 16)
    rates_line "$route" "$ceiling" "$one" "$sixteen" "$e1" "$e16"
  done
  stop_server
}

# Both laboratory databases hold the demo shop's samples of its newest days: a larger one
# covers more days, as a real one grows. Day mode reads one day's samples whatever the size;
# heat-number mode one heat's few samples through the heat index.
bench_him() {
  echo "== him: latency on 10 thousand and 1 million samples (about 460 samples a day), wrk 1 connection, ${seconds}s each"
  local large
  demo lab10k --samples 10000
  demo lab1M --samples 1000000
  large="$work/lab1M"
  echo "databases: 10k: $(cat "$work/lab10k.summary"); 1M: $(cat "$work/lab1M.summary")"
  echo "query plans (1 million samples):"
  "$loop" plans "$large/lab"
  declare -A p50 p99 heat_npl heat_one heat_sixteen heat_e1 heat_e16
  for size in lab10k lab1M; do
    local data="$work/$size" npl
    npl="$(sqlite3 "$data/lab/LAB.sqlite" 'select nplav from probs where nplav is not null order by data desc limit 1 offset 100')"
    heat_npl[$size]="$npl"
    start_server "$data"
    read -r _ p50["day-$size"] p99["day-$size"] _ < <(wrk_run "http://127.0.0.1:$server_port/api/him?days=1&rowend=10" 1)
    read -r heat_one[$size] p50["heat-$size"] p99["heat-$size"] heat_e1[$size] < <(wrk_run "http://127.0.0.1:$server_port/api/him?npl=$npl" 1)
    read -r heat_sixteen[$size] _ _ heat_e16[$size] < <(wrk_run "http://127.0.0.1:$server_port/api/him?npl=$npl" 16)
    stop_server
  done
  printf '%-12s | %-24s | %-24s | %s\n' "mode" "10k p50 / p99" "1M p50 / p99" "1M/10k p50"
  for mode in day heat; do
    printf '%-12s | %10s / %-10s | %10s / %-10s | %s\n' "$mode" \
      "${p50[$mode-lab10k]}" "${p99[$mode-lab10k]}" "${p50[$mode-lab1M]}" "${p99[$mode-lab1M]}" \
      "$(ratio "$(micros "${p50[$mode-lab1M]}")" "$(micros "${p50[$mode-lab10k]}")")"
  done
  echo "heat-number mode (him?npl=N): dynserver vs the same query in a loop on one session, rows 0 to 10"
  rates_header
  for size in lab10k lab1M; do
    rates_line "him ${size#lab}" "$(best_loop_rate him "$work/$size/lab" "${heat_npl[$size]}")" \
      "${heat_one[$size]}" "${heat_sixteen[$size]}" "${heat_e1[$size]}" "${heat_e16[$size]}"
  done
}

# wrk with a request script: wrk_script_run BASE_URL CONNECTIONS SCRIPT -> "requests/s errors"
wrk_script_run() {
  local url="$1" connections="$2" script="$3" threads
  threads=$(( connections < 4 ? connections : 4 ))
  wrk -t "$threads" -c "$connections" -d "${seconds}s" -s "$script" "$url" |
    awk '/Requests\/sec/ {rps=$2} /Non-2xx|Socket errors/ {err=err $0 ";"}
         END {if (err == "") err="none"; gsub(/ /, "", err); print rps, err}'
}

# A wrk script asking for the heats of HEATS_FILE (one a line) in turn, a new heat on every
# request of a connection: him_heats_script HEATS_FILE SCRIPT_FILE
him_heats_script() {
  { printf 'local heats = {'; paste -sd, "$1"; printf '}\n'
    cat <<'LUA'
local n = 0
function request()
  n = n + 1
  return wrk.format("GET", "/api/him?npl=" .. heats[(n % #heats) + 1])
end
LUA
  } >"$2"
}

# "him" at 16 connections against its query loop, best of three runs each: heat-number mode for
# one heat, heat-number mode for a new heat on every request (500 heats of the demo data in
# turn, each bound in one prepared statement by the loop as by the server), and day mode
# (yesterday, about 460 samples, rows 0 to 10).
bench_him_rates() {
  echo "== him at 16 connections: dynserver vs the same query in a loop on one session, best of 3 (${seconds}s each)"
  demo lab10k --samples 10000
  local data="$work/lab10k" heats="$work/heats.txt" script="$work/heats.lua" npl list
  sqlite3 "$data/lab/LAB.sqlite" \
    'select distinct nplav from probs where nplav between 100000 and 399999 order by nplav desc limit 500' >"$heats"
  npl="$(head -1 "$heats")"
  list="$(paste -sd, "$heats")"
  him_heats_script "$heats" "$script"
  echo "heats: $(wc -l <"$heats") from $(tail -1 "$heats") to $npl; database: $(cat "$work/lab10k.summary")"
  start_server "$data"
  local one_ceiling heats_ceiling day_ceiling one="0" rotating="0" day="0" errors=""
  one_ceiling="$(best_loop_rate him "$data/lab" "$npl")"
  heats_ceiling="$(best_loop_rate him "$data/lab" "$list")"
  day_ceiling="$(best_loop_rate him-day "$data/lab" 1)"
  local one_turn heats_turn
  one_turn="$(best_loop_rate him-turn "$data/lab" "$npl")"
  heats_turn="$(best_loop_rate him-turn "$data/lab" "$list")"
  for _ in 1 2 3; do
    local rps err
    read -r rps _ _ err < <(wrk_run "http://127.0.0.1:$server_port/api/him?npl=$npl" 16)
    one="$(awk -v a="$one" -v b="$rps" 'BEGIN { print (b > a ? b : a) }')"; errors+="$err "
    read -r rps err < <(wrk_script_run "http://127.0.0.1:$server_port" 16 "$script")
    rotating="$(awk -v a="$rotating" -v b="$rps" 'BEGIN { print (b > a ? b : a) }')"; errors+="$err "
    read -r rps _ _ err < <(wrk_run "http://127.0.0.1:$server_port/api/him?days=1" 16)
    day="$(awk -v a="$day" -v b="$rps" 'BEGIN { print (b > a ? b : a) }')"; errors+="$err "
  done
  stop_server
  printf '%-18s | %-10s | %-10s | %s\n' "mode" "loop/s" "16 conns/s" "ratio"
  printf '%-18s | %10s | %10s | %s\n' "heat, one" "$one_ceiling" "$one" "$(ratio "$one" "$one_ceiling")"
  printf '%-18s | %10s | %10s | %s\n' "heat, new each" "$heats_ceiling" "$rotating" "$(ratio "$rotating" "$heats_ceiling")"
  printf '%-18s | %10s | %10s | %s\n' "day (yesterday)" "$day_ceiling" "$day" "$(ratio "$day" "$day_ceiling")"
  echo "the converter's turns alone (GetData and text, serially, no server): one heat $one_turn/s ($(ratio "$one_turn" "$one_ceiling") of its loop), a new heat each $heats_turn/s ($(ratio "$heats_turn" "$heats_ceiling"))"
  echo "errors: $errors"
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
  echo "== memory: VmRSS after 10 thousand and after $total mixed requests (request log on standard output, into a file)"
  demo small
  start_server "$work/small"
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

# --- lanes: tail latency of each route, and of tovrel beside a load on the other database ---

# The best of DYN_LANES_RUNS wrk runs (lowest p99): prints "p50 p99 errors" in microseconds.
#   best_latency URL CONNECTIONS
best_latency() {
  local url="$1" connections="$2"
  for _ in $(seq "${DYN_LANES_RUNS:-3}"); do
    local rps p50 p99 err
    read -r rps p50 p99 err < <(wrk_run "$url" "$connections")
    echo "$(micros "$p50") $(micros "$p99") $err"
  done | sort -n -k2 | head -1
}

# tovrel at one connection while "him" day mode runs on 16 other connections: the best of
# DYN_LANES_RUNS runs, "p50 p99 errors" in microseconds (the him load's errors after a "/").
tovrel_beside_him() {
  local base="$1"
  for _ in $(seq "${DYN_LANES_RUNS:-3}"); do
    local him_out="$work/him-load.out" p50 p99 err
    wrk -t 4 -c 16 -d "$(( seconds + 2 ))s" "$base/api/him?days=1&rowend=10" >"$him_out" &
    local him_pid=$!
    sleep 1
    read -r _ p50 p99 err < <(wrk_run "$base/api/tovrel" 1)
    wait "$him_pid"
    local him_err
    him_err="$(grep -E 'Non-2xx|Socket errors' "$him_out" | tr -d ' ' | tr '\n' ';' || true)"
    echo "$(micros "$p50") $(micros "$p99") $err/${him_err:-none}"
  done | sort -n -k2 | head -1
}

bench_lanes() {
  echo "== lanes: p50 and p99 latency (µs, best of ${DYN_LANES_RUNS:-3} wrk runs of ${seconds}s), him in day mode (days=1&rowend=10)"
  demo small
  start_server "$work/small"
  local base="http://127.0.0.1:$server_port" a50 a99 aerr b50 b99 berr p50 p99 err route
  read -r a50 a99 aerr < <(best_latency "$base/api/tovrel" 1)
  read -r b50 b99 berr < <(tovrel_beside_him "$base")
  printf '%-40s | %8s | %8s | %s\n' "tovrel, 1 connection" "p50" "p99" "errors"
  printf '%-40s | %8s | %8s | %s\n' "alone" "$a50" "$a99" "$aerr"
  printf '%-40s | %8s | %8s | %s\n' "while him runs on 16 connections" "$b50" "$b99" "$berr"
  echo "tovrel p99 beside him ÷ alone: $(ratio "$b99" "$a99")  (target ≤ 3)"
  printf '%-10s | %8s | %8s | %-9s | %s\n' "16 conns" "p50" "p99" "p99÷p50" "errors"
  for route in ver tovrel dynmnlz "him?days=1&rowend=10"; do
    read -r p50 p99 err < <(best_latency "$base/api/$route" 16)
    printf '%-10s | %8s | %8s | %-9s | %s\n' "${route%%\?*}" "$p50" "$p99" "$(ratio "$p99" "$p50")" "$err"
  done
  echo "(target: p99 ≤ 2 × p50 at 16 connections)"
  stop_server
}

echo "uptime: $(uptime)"
case "$what" in
  ver) bench_ver ;;
  converters) bench_converters ;;
  him) bench_him ;;
  him-rates) bench_him_rates ;;
  memory) bench_memory ;;
  lanes) bench_lanes ;;
  all) bench_ver; bench_converters; bench_him; bench_memory; bench_lanes ;;
esac
