#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the current display. Arguments
# are passed to the program (one measurement file ".vxm" opens it after the start).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target vexlo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start the program from a desktop session (DISPLAY or WAYLAND_DISPLAY)." >&2
  exit 1
fi
export QT_ENABLE_HIGHDPI_SCALING=0
exec "$BUILD_DIR/vexlo" "$@"
