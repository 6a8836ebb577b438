#!/usr/bin/env bash
# Builds optimised and runs the benchmarks in bench/; they print their own figures.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BENCH_BUILD_DIR:-build-release} BUILD_TYPE=Release
bash scripts/build.sh
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
echo "== startup (under Xvfb)"
python3 bench/startup.py "$BUILD_DIR/vexlo" 5
echo "== CPU share of the measuring program (under Xvfb, 60 s)"
python3 bench/cpu_share.py --build "$BUILD_DIR" --seconds 60 --path both
echo "== the engine beside scipy (CPU time)"
python3 bench/engine_peer.py --build "$BUILD_DIR"
