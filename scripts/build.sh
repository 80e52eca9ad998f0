#!/usr/bin/env bash
# Configures and builds into build/dev (or $BUILD_DIR). Arguments are build
# targets (default: all). CMAKE_EXTRA_ARGS (cache settings, -DNAME=VALUE)
# configure a new tree and are applied to an existing one too.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build/dev}"
PYTHON="${PYTHON:-python3}"
JOBS="${JOBS:-$(nproc)}"

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja \
    -DPython_EXECUTABLE="$(command -v "$PYTHON")" \
    -DZORVANE_BUILD_PYTHON=ON -DZORVANE_BUILD_TESTS=ON -DZORVANE_BUILD_BENCH=ON \
    -DZORVANE_WERROR=ON ${CMAKE_EXTRA_ARGS:-}
elif [ -n "${CMAKE_EXTRA_ARGS:-}" ]; then
  # Only when settings are given: a configure run of an unchanged tree still
  # takes seconds.
  # shellcheck disable=SC2086
  cmake -S . -B "$BUILD_DIR" $CMAKE_EXTRA_ARGS > /dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS" ${1:+--target "$@"}
