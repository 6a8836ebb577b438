#!/usr/bin/env bash
# Installs what is missing, then configures and builds the program, its tests and benchmarks.
# BUILD_DIR chooses the build folder (default: build), BUILD_TYPE the build type, VEXLO_CMAKE_ARGS
# further options of the configuration (e.g. -DVEXLO_SANITIZE=thread), BUILD_TARGET the targets to
# build instead of all (separated by spaces).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Compiler cache entries name files relative to the checkout, so a fresh clone in another folder
# finds what an earlier build of the same sources compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# A miss compiles once: the dependencies come from the compiler's own list (-MD), without a
# separate preprocessor run.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
BUILD_DIR=${BUILD_DIR:-build}
# shellcheck disable=SC2086  # the options are meant to split into words
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${VEXLO_CMAKE_ARGS:-} >/dev/null
# shellcheck disable=SC2086  # the targets are meant to split into words
cmake --build "$BUILD_DIR" --parallel "$(nproc)" ${BUILD_TARGET:+--target $BUILD_TARGET}
