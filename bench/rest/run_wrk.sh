#!/usr/bin/env bash
# Load test of the REST layer beside nginx: both serve the same fixed JSON body on loopback;
# wrk runs at 1, 16 and 256 keep-alive connections against each and the figures are printed
# side by side.
#   bench/rest/run_wrk.sh [BUILD_DIR] [SECONDS_PER_RUN]     defaults: build, 5
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir="${1:-build}"
seconds="${2:-5}"
cmake -S . -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --target bench_rest_server -j "${DYN_JOBS:-3}" >/dev/null

work="$(mktemp -d)"
server_pid=""
nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

rest_port="$(free_port)"
"$build_dir/bench/rest/bench_rest_server" "$rest_port" >"$work/server.log" 2>&1 &
server_pid=$!

nginx_port="$(free_port)"
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_requests 100000000;
  server {
    listen 127.0.0.1:$nginx_port;
    location / {
      default_type "application/json; charset=utf-8";
      add_header Access-Control-Allow-Origin "*";
      return 200 '{"Версия": "вер.01.01.2024"}';
    }
  }
}
CONF
nginx -p "$work/nginx" -e "$work/nginx/logs/error.log" -c "$work/nginx/nginx.conf" 2>/dev/null &
nginx_pid=$!

for port in "$rest_port" "$nginx_port"; do
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/api/ver" && break
    sleep 0.1
  done
done

# Prints "requests/s average-latency p99-latency" for one wrk run.
measure() {
  local port="$1" connections="$2" threads
  threads=$(( connections < 4 ? connections : 4 ))
  wrk -t "$threads" -c "$connections" -d "${seconds}s" --latency "http://127.0.0.1:$port/api/ver" |
    awk '/Requests\/sec/ {rps=$2} /^    Latency/ {avg=$2} /^ +99%/ {p99=$2} END {print rps, avg, p99}'
}

printf '%-12s | %-31s | %-31s | %s\n' "connections" "REST layer: req/s  avg  p99" "nginx: req/s  avg  p99" "req/s ratio"
for connections in 1 16 256; do
  read -r rest_rps rest_avg rest_p99 < <(measure "$rest_port" "$connections")
  read -r nginx_rps nginx_avg nginx_p99 < <(measure "$nginx_port" "$connections")
  ratio=$(awk -v a="$rest_rps" -v b="$nginx_rps" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-12s | %10s %9s %9s | %10s %9s %9s | %s\n' "$connections" \
    "$rest_rps" "$rest_avg" "$rest_p99" "$nginx_rps" "$nginx_avg" "$nginx_p99" "$ratio"
done
