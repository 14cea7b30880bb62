#!/usr/bin/env bash
# Runs the program on the demo databases: installs what is missing, builds only the program and
# the demo generator, creates the demo databases when they are missing, from an earlier day or
# from an older generator or schema, and starts the program: in a window where a display exists,
# headless otherwise. Prints one line per stage; the output of installing, building and
# generating goes to build/run.log, whose path and last lines are printed when a stage fails.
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

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "Starting dynserver headless (no display); Ctrl+C or SIGTERM ends it"
else
  echo "Starting dynserver"
fi
exec "./$build_dir/dynserver"
