#!/usr/bin/env bash
# Runs the program on the demo databases: installs what is missing, builds only the program and
# the demo generator, creates the demo databases when they are missing, from an earlier day or
# from an older generator or schema, and starts the program: in a window where a display exists,
# headless otherwise. Prints one line per stage; the output of installing, building and
# generating goes to build/run.log, whose path and last lines are printed when a stage fails.
# On the demo databases (no settings.json, or one naming demo-db's folders) the live demo feed
# (dyndemo --live, its output in build/feed.log) runs beside the program and keeps them moving
# with the clock. The script stays the program's parent: it passes SIGINT, SIGTERM and SIGHUP on to it,
# stops the feed once the program has ended and returns the program's exit code.
# DYN_JOBS sets the parallel build jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
log="$PWD/$build_dir/run.log"
mkdir -p "$build_dir"
: >"$log"

fail() {
  echo "Failed: $1. The whole output is in $log; its last lines:" >&2
  tail -n 15 "$log" | sed 's/^/  /' >&2
  exit 1
}

# Runs a stage's command with its output in the log.
quietly() {
  local what="$1"
  shift
  "$@" >>"$log" 2>&1 || fail "$what"
}

# The set-up script says "Installing: ..." before it installs anything; only then is there a
# stage line to show (sudo asks for a password on the terminal itself).
if ! bash scripts/setup.sh 2>&1 | tee -a "$log" |
  sed -nu 's/^Installing: \(.*\)/Installing the missing packages: \1/p'; then
  fail "installing the packages"
fi

echo "Building dynserver and dyndemo in $build_dir/"
DYN_TARGETS="dynserver dyndemo" quietly "building" bash scripts/build.sh "$build_dir"

demo=demo-db
stamp="$demo/.created"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$(date +%F)" ] || [ "$build_dir/dyndemo" -nt "$stamp" ] ||
  [ -n "$(find db -name '*.sql' -newer "$stamp")" ]; then
  echo "Creating the demo databases in $demo/"
  quietly "creating the demo databases" "./$build_dir/dyndemo" "$demo"
  date +%F >"$stamp"
fi

# True when the program reads the demo databases: without settings.json, or when every
# database folder the file names is one of demo-db's.
reads_demo_databases() {
  [ -f settings.json ] || return 0
  local server
  while read -r server; do
    case "$server" in
    "$demo/asutp" | "$demo/asutp/" | "./$demo/asutp" | "$demo/lab" | "$demo/lab/" | "./$demo/lab") ;;
    *) return 1 ;;
    esac
  done < <(grep -o '"Server"[[:space:]]*:[[:space:]]*"[^"]*"' settings.json | sed 's/.*"\([^"]*\)"$/\1/')
}

# A signal for the script goes to the program once it runs (before that it only marks the run
# to end); the feed is stopped however the script ends.
feed=""
program=""
forwarded=0
forward() {
  forwarded=1
  [ -n "$program" ] && kill "-$1" "$program" 2>/dev/null || true
}
stop_feed() {
  if [ -n "$feed" ]; then
    kill -TERM "$feed" 2>/dev/null || true
    wait "$feed" 2>/dev/null || true
    feed=""
  fi
}
trap 'forward INT' INT
trap 'forward TERM' TERM
trap 'forward HUP' HUP
trap stop_feed EXIT

if reads_demo_databases; then
  echo "Running the live demo feed on $demo/ beside the program (its output: $build_dir/feed.log)"
  "./$build_dir/dyndemo" "$demo" --live >"$build_dir/feed.log" 2>&1 &
  feed=$!
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "Starting dynserver headless (no display); Ctrl+C, SIGTERM or SIGHUP ends it"
else
  echo "Starting dynserver"
fi
if [ "$forwarded" = 1 ]; then
  stop_feed
  exit 0
fi
"./$build_dir/dynserver" &
program=$!

# The wait a forwarded signal interrupts is taken up again until the program has ended.
while :; do
  forwarded=0
  status=0
  wait "$program" || status=$?
  [ "$forwarded" = 1 ] && [ "$status" -gt 128 ] || break
  kill -0 "$program" 2>/dev/null && continue
  # The program ended around the signal: a wait that was interrupted has not collected its status.
  again=0
  wait "$program" || again=$?
  [ "$again" = 127 ] || status=$again
  break
done
trap - INT TERM HUP
stop_feed
exit "$status"
