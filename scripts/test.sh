#!/usr/bin/env bash
# Installs what is missing, builds the test configuration with clang
# (warnings on, AddressSanitizer and UndefinedBehaviorSanitizer, and the
# libFuzzer targets in the same build) and runs every test: the headless ones
# and the window ones under an Xvfb display this script starts, then the
# whole-program walks, each walk program on a display of its own; then it
# runs each fuzz target for a few seconds.
# Extra arguments go to ctest (for example -R Manifest). Each phase ends with
# a line that says how long it took.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARRION_TEST_BUILD_DIR:-$root/build/test}"
jobs="$(nproc)"

phase_started=$SECONDS
phase_done() {
  echo "test.sh: $1 took $((SECONDS - phase_started)) s (all so far $SECONDS s)"
  phase_started=$SECONDS
}

"$root/scripts/setup.sh"

# The compiler cache stays in ccache's own place (~/.cache/ccache unless the
# caller sets CCACHE_DIR), so a fresh clone starts warm. Paths are hashed
# relative to the clone, so clones in other folders share the entries.
source "$root/scripts/ccache_env.sh"

# One clang build serves the tests and the fuzz targets: the fuzz targets
# link the libraries the tests use, instrumented for coverage as well, so
# nothing is compiled twice. The libraries are shared there, also in a
# folder configured before that was their default, so a program links only
# its own objects. The optimised build (scripts/run.sh) stays with g++ and
# static, so both compilers see every source.
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug \
  -DQUARRION_SANITIZE=ON \
  -DQUARRION_BUILD_TESTS=ON \
  -DQUARRION_BUILD_FUZZERS=ON \
  -DQUARRION_SHARED_LIBRARIES=ON
cmake --build "$build" -j "$jobs"

# Shader sources are checked by the reference GLSL compiler.
if compgen -G "$root/shaders/glsl/*.bin" > /dev/null; then
  "$root/scripts/check_shaders.sh"
fi
phase_done "setup and the build"

# The leak check at exit walks each thread's dynamic TLS as the interception
# of __tls_get_addr recorded it; a stale record crashes that walk now and then
# in the window client's exit ("Tracer caught signal 11"), so the check goes
# without the interception.
# Freed pages stay with the process instead of going back to the system
# every 5 seconds only to be faulted in again by the next allocation; the
# quarantine and the recorded stacks keep their defaults, so a use after free
# is caught as far back as ever. On two cores a window suite took a quarter
# less system time with it (4.31 s against 5.89).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:allocator_release_to_os_interval_ms=-1}"
# OpenAL Soft plays into its null device: no sound card is needed.
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# A private X display for the window tests, ended with this script.
display_number=$((90 + RANDOM % 400))
while [ -e "/tmp/.X${display_number}-lock" ]; do display_number=$((display_number + 1)); done
Xvfb ":${display_number}" -screen 0 1280x800x24 -nolisten tcp -noreset > "$build/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${display_number}" ] && break
  sleep 0.05
done
export DISPLAY=":${display_number}"

# One CTest test per GoogleTest suite: a few hundred sanitised processes start
# instead of a few thousand, which on two cores is minutes. Set
# QUARRION_CTEST_PER_SUITE=0 for one CTest test per test.
export QUARRION_CTEST_PER_SUITE="${QUARRION_CTEST_PER_SUITE:-1}"

# One test more than cores: a test waiting on its loopback server or its
# window leaves a core idle, and on two cores the tests' processes kept the
# cores 87% busy with two at a time against 97% with three (712.95 s against
# 649.19 s for the phase). More would oversubscribe the few tests that measure
# time on loopback servers and windows.
cd "$build"
status=0
ctest --output-on-failure -j "$((jobs + 1))" --timeout 600 -LE 'serial|hostile' "$@" || status=$?
phase_done "the tests in parallel"
# Then the whole-program walks (label "serial"), with none of the other tests
# beside them: they play real clients, servers and services, and a loaded
# machine makes their windows slow. Each walk program draws on an Xvfb
# display of its own, so a few walks run side by side (QUARRION_WALK_JOBS, by
# default one for every two cores, at least 2 and at most 4: a walk waits on
# its servers and screens often enough that two of them share two cores,
# 10 to 25% sooner than one after the other). The walks side by side run
# one real client more than the machine has cores, never more: each walk
# takes a slot of the resource spec file below for every client it runs
# (two for a pair walk), so on two cores a pair walk runs beside a walk of
# one client, not beside another pair walk, and a walk that does not fit
# waits while one that fits starts. A walk that fails is run once more and
# fails the run only if it fails again; the log keeps both runs.
if [ -n "${QUARRION_WALK_JOBS:-}" ]; then
  walk_jobs="$QUARRION_WALK_JOBS"
else
  walk_jobs=$((jobs / 2))
  [ "$walk_jobs" -le 4 ] || walk_jobs=4
  [ "$walk_jobs" -ge 2 ] || walk_jobs=2
fi
walk_clients=$((jobs + 1))
[ "$walk_clients" -ge 2 ] || walk_clients=2
walk_resources="$build/walk_resources.json"
printf '{"version": {"major": 1, "minor": 0},\n "local": [{"walk_clients": [{"id": "0", "slots": %d}]}]}\n' \
  "$walk_clients" > "$walk_resources"
QUARRION_WALKS_SIDE_BY_SIDE=1 ctest --output-on-failure --timeout 600 -L serial \
  -j "$walk_jobs" --resource-spec-file "$walk_resources" --repeat until-pass:2 "$@" || status=$?
phase_done "the walks, $walk_jobs side by side"

# Then every fuzz target, built above in the test build, runs over its seeds
# and regressions for a few seconds (5, or QUARRION_TEST_FUZZ_SECONDS; 0
# leaves the fuzzers out): an input that crashes, hangs or eats memory fails
# the run, as a failed test does. Beside
# them the real client plays against a hostile server (label "hostile") for
# QUARRION_HOSTILE_SECONDS (180 by default), with two cores kept for it and
# its server: it measures its frames. Two fuzz targets run at once even on
# two cores: there the hostile run's longest frame beside them stayed about
# half its limit, and the targets were done in half the time of one at once.
fuzz_seconds="${QUARRION_TEST_FUZZ_SECONDS:-5}"
if [ "$fuzz_seconds" != 0 ]; then
  ctest --output-on-failure --timeout 900 -L hostile "$@" > "$build/hostile.log" 2>&1 &
  hostile_pid=$!
  fuzz_jobs=$((jobs - 2))
  [ "$fuzz_jobs" -ge 2 ] || fuzz_jobs=2
  QUARRION_FUZZ_BUILD_DIR="$build" QUARRION_FUZZ_JOBS="$fuzz_jobs" \
    "$root/scripts/fuzz.sh" "$fuzz_seconds" || status=1
  wait "$hostile_pid" || status=1
  cat "$build/hostile.log"
  phase_done "the fuzz targets' runs and the hostile server's run"
fi
exit "$status"
