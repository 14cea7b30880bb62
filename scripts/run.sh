#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo databases when they are missing or from an
# earlier day, and starts the program: in a window where a display exists, headless otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh build

stamp=demo-db/.created
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$(date +%F)" ]; then
  echo "Creating the demo databases in demo-db/"
  ./build/dyndemo demo-db
  date +%F > "$stamp"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "No display: running headless; Ctrl+C or SIGTERM ends the program."
fi
exec ./build/dynserver
