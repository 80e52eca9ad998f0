#!/usr/bin/env bash
# Builds the test executables and the module, and runs every C++ test (ctest)
# and every Python test (pytest: tests/python, then tests/venue_docs, the
# checks against fakes written from the venues' docs); the core's own tests
# run under AddressSanitizer and UndefinedBehaviorSanitizer, built meanwhile,
# after them (with ZORVANE_SKIP_SANITIZERS set, in the main tree instead).
# Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# The two trees and the compiler cache take about 8 GB. A disk that fills up
# midway fails wherever the next file is written (pytest's first temporary
# file, say), far from the cause: so say the room first.
for dir in . "${TMPDIR:-/tmp}"; do
  free_mb=$(df -Pm "$dir" | awk 'NR == 2 { print $4 }')
  if [ -n "$free_mb" ] && [ "$free_mb" -lt 8192 ]; then
    echo "test: warning: only $free_mb MB free under $dir; the build trees and tests need about 8 GB" >&2
  fi
done
scripts/setup.sh
JOBS="${JOBS:-$(nproc)}"

# A tree of its own: the libraries at -O1 and without debug information (they
# compile about a third faster; the tests mostly wait on sockets and fakes),
# linked by lld, no benchmarks.
# build/dev keeps -O2 for the main job and the benchmarks.
test_dir=build/test
core_tests=OFF
[ -z "${ZORVANE_SKIP_SANITIZERS:-}" ] || core_tests=ON
test_args="-DZORVANE_BUILD_BENCH=OFF -DZORVANE_OPTIMIZATION=-O1 -DZORVANE_DEBUG_INFO=-g0 -DZORVANE_LINKER=lld -DZORVANE_BUILD_CORE_TESTS=$core_tests"
BUILD_DIR="$test_dir" CMAKE_EXTRA_ARGS="$test_args" scripts/build.sh

# The sanitizer build compiles, at the lowest priority, while the tests below
# mostly wait on their fakes and sockets; its tests (the core's own) run once
# they are done.
asan_build=""
logs=$(mktemp -d)
# A failed test ends the script; the sanitizer build (its own process group)
# with it.
finish() {
  [ -z "$asan_build" ] || kill -- "-$asan_build" 2>/dev/null || true
  rm -rf "$logs"
}
trap finish EXIT
if [ -z "${ZORVANE_SKIP_SANITIZERS:-}" ]; then
  asan_dir=build/asan
  if [ ! -f "$asan_dir/build.ninja" ]; then
    # Line tables (-g1) name a report's frames as fully as -g does, and
    # compile the instrumented units about 15 % faster.
    cmake -S . -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
      -DZORVANE_BUILD_PYTHON=OFF -DZORVANE_BUILD_TESTS=ON -DZORVANE_WERROR=ON \
      -DZORVANE_SANITIZE=address,undefined
  fi
  targets=$(cmake --build "$asan_dir" --target help | sed -n 's/^\(vx_core_[a-z_]*_tests\):.*/\1/p')
  # Its own process group (job control) but not its own session: a new
  # session is a scheduling group of its own, which takes an equal share of
  # the CPU whatever its nice value and doubled the tests' time on two cores.
  set -m
  # shellcheck disable=SC2086
  nice -n 19 cmake --build "$asan_dir" -j "$JOBS" --target $targets > "$asan_dir/build.log" 2>&1 &
  asan_build=$!
  set +m
fi

ctest --test-dir "$test_dir" --output-on-failure -j "$JOBS"

# Each folder in processes of its own: tests/venue_docs's fakes set the
# engine's environment before the module loads. The tests mostly wait on
# their fakes' timers and sockets, so several run at once even on two cores
# (PYTEST_WORKERS, 4 unless set; each worker a process of its own).
workers="${PYTEST_WORKERS:-4}"
PYTHONPATH="$PWD/$test_dir/bindings/python${PYTHONPATH:+:$PYTHONPATH}" \
  "${PYTHON:-python3}" -m pytest -q -n "$workers" tests/python | tee "$logs/python.log"
ZORVANE_BUILD="$PWD/$test_dir/bindings/python" \
  "${PYTHON:-python3}" -m pytest -q -n "$workers" tests/venue_docs | tee "$logs/venue_docs.log"

if [ -n "$asan_build" ]; then
  if ! wait "$asan_build"; then
    cat "$asan_dir/build.log"
    echo "test: the sanitizer build failed" >&2
    exit 1
  fi
  asan_build=""
  tail -n 1 "$asan_dir/build.log"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$asan_dir" --output-on-failure -j "$JOBS" -R '^vx_core_'
  # CI reads the last lines as the tests' summary: pytest's, again.
  tail -q -n 1 "$logs/python.log" "$logs/venue_docs.log"
fi
