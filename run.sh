#!/usr/bin/env bash
# Installs what is missing, builds, and starts Glintrow Studio in the operator's working folder
# (~/Glintrow, or $GLINTROW_HOME), where it keeps "config" and the shows.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != "offscreen" ]]; then
  echo "Glintrow Studio needs a display: run it from a desktop session, or try it headless with 'xvfb-run ./run.sh'." >&2
  exit 1
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

bin="$(pwd)/build/bin/glintrow"
home="${GLINTROW_HOME:-$HOME/Glintrow}"
mkdir -p "$home"
# A first run gets the example library, so the library dock has something to show, and, in a new working folder,
# the example show, so the first simulation opened is lit (the program opens "memoires.qzr" when it has no settings).
[[ -e "$home/internalLib.json" ]] || cp examples/internalLib.json "$home/internalLib.json"
[[ -e "$home/memoires.qzr" || -e "$home/config" ]] || cp examples/memoires.qzr "$home/memoires.qzr"
cd "$home"
exec "$bin" "$@"
