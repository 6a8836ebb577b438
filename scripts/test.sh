#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The network layer refuses every
# destination outside the loopback range while the tests run.
set -euo pipefail
cd "$(dirname "$0")/.."
export VEXLO_LOOPBACK_ONLY=1
export QT_QPA_PLATFORM=offscreen
export QT_ENABLE_HIGHDPI_SCALING=0
# Includes against the layers fail the run before anything is built.
python3 scripts/check_layers.py --self-test
python3 scripts/check_layers.py
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
# In CI the loader's fuzz target runs for a bounded time first, so the test summary stays last.
if [ "${CI:-}" = true ] || [ "${VEXLO_FUZZ:-}" = 1 ]; then bash scripts/fuzz.sh; fi
# A build that yields no test at all fails as well.
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 600 --no-tests=error
