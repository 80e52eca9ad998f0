#!/usr/bin/env bash
# A release wheel built with a profile of the engine at work: an instrumented
# module runs a live run's tick-to-trade path against the local fakes, then
# the wheel is compiled with what that run counted (hot code laid out
# together, branches and inlining as the run took them).
#
#   scripts/build-release.sh [wheel folder, default the repository's dist]
#
# Two builds of the module, a few minutes of training and a link-time
# optimised link: about four times the module's plain build. The instrumented
# build and the profile stay in build/profile-generate and build/profile for
# a later run.
set -euo pipefail
OUT="${1:+$(realpath -m "$1")}"
cd "$(dirname "$0")/.."
ROOT="$PWD"
OUT="${OUT:-$ROOT/dist}"
PYTHON="${PYTHON:-python3}"
JOBS="${JOBS:-$(nproc)}"
GEN="$ROOT/build/profile-generate"
PROFILE="$ROOT/build/profile"

scripts/setup.sh

# The instrumented module, configured as the wheel is (no tests, no benchmarks)
# so that both builds have the same objects.
rm -rf "$PROFILE"
cmake -S . -B "$GEN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython_EXECUTABLE="$(command -v "$PYTHON")" \
  -DZORVANE_BUILD_PYTHON=ON -DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCH=OFF \
  -DZORVANE_PROFILE=generate -DZORVANE_PROFILE_DIR="$PROFILE"
cmake --build "$GEN" -j "$JOBS" --target zorvane

# Training: what a release is for. The counters are written as each process
# exits.
LOG="$ROOT/build/profile-training.log"
: > "$LOG"
train() {
  PYTHONPATH="$GEN/bindings/python" "$PYTHON" "$@" >> "$LOG" 2>&1 ||
    { tail -n 40 "$LOG" >&2; echo "build-release: training run '$*' failed (log: $LOG)" >&2; exit 1; }
}
# Code counted far less often than the most used is optimised leaning to
# size, so a long backtest would make the live path look cold next to the
# replay loop; the main job's one day of candles does not. Code the training
# never reached is compiled as without a profile.
echo "build-release: training on a live run's tick-to-trade path and the main job"
train bench/python_tick_to_trade.py 1500 both
train examples/main.py
if [ -z "$(find "$PROFILE" -name '*.gcda' -print -quit 2>/dev/null)" ]; then
  echo "build-release: the training runs left no profile in $PROFILE" >&2
  exit 1
fi

# Every object again: the build cannot tell which ones a new profile changes.
# Optimised across files at link time as well: with the counts, the hot path
# of all the libraries is inlined and laid out as one (the link takes most of
# the build's time; the instrumented build above does without).
rm -rf "$ROOT/build/release"
"$PYTHON" -m pip wheel . --no-deps --no-build-isolation -w "$OUT" \
  -Ccmake.define.ZORVANE_PROFILE=use -Ccmake.define.ZORVANE_PROFILE_DIR="$PROFILE" \
  -Ccmake.define.CMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
  -Cbuild-dir="$ROOT/build/release"
echo "build-release: wheel in $OUT"
