#!/usr/bin/env bash
# Builds the fuzz targets of the measurement-file loader and of the calibration log's and
# correction locations' loaders with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in its own build folder and runs it for a bounded time, starting
# from the seed corpus in fuzz/corpus. Exits non-zero on any crash, hang, leak, out-of-memory or
# sanitizer report; the input that caused it is kept in $FUZZ_BUILD_DIR/artifacts.
# FUZZ_BUILD_DIR chooses the build folder (default: build-fuzz), FUZZ_TIME the seconds of the
# measurement-file loader (default 60), FUZZ_CALLOG_TIME those of the log's loaders (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Compiler cache entries relative to the checkout, as in scripts/build.sh.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# A miss compiles once: the dependencies come from the compiler's own list (-MD), without a
# separate preprocessor run.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_TIME=${FUZZ_TIME:-60}
FUZZ_CALLOG_TIME=${FUZZ_CALLOG_TIME:-30}
cmake -S fuzz -B "$FUZZ_BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$FUZZ_BUILD_DIR" --parallel "$(nproc)"

# New inputs of this run go to a scratch folder; the shipped corpus stays as it is.
work=$(mktemp -d)
work2=$(mktemp -d)
trap 'rm -rf "$work" "$work2"' EXIT
cp fuzz/corpus/* "$work/"
cp fuzz/corpus_callog/* "$work2/"
mkdir -p "$FUZZ_BUILD_DIR/artifacts"
export QT_QPA_PLATFORM=offscreen
export VEXLO_LOOPBACK_ONLY=1
"$FUZZ_BUILD_DIR/fuzz_load" "$work" \
  -max_total_time="$FUZZ_TIME" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$FUZZ_BUILD_DIR/artifacts/" -print_final_stats=1
"$FUZZ_BUILD_DIR/fuzz_callog" "$work2" \
  -max_total_time="$FUZZ_CALLOG_TIME" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$FUZZ_BUILD_DIR/artifacts/" -print_final_stats=1
