#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each: first once over the
# regressions under fuzz/regressions/<target>/ (failures kept and inputs at a
# reader's size caps, too slow to mutate), then for a while (default 60
# seconds, or the first argument; a second argument runs only the targets
# whose names contain it) over its seeds and the inputs earlier runs kept
# under build/fuzz/corpus/.
# Every input gets at most 10 seconds (a regression, run once, 30: the inputs
# at a reader's caps take several seconds each under the sanitisers) and
# 2 GiB: one that crashes, breaks a sanitizer's rule, hangs or eats memory
# is a failure, kept under
# fuzz/regressions/<target>/ (the unit tests replay that folder). One line a
# target gives its inputs per second and its result; the script fails when any
# target failed. QUARRION_FUZZ_JOBS bounds the build's jobs and the targets
# that run at once (default: cores). QUARRION_FUZZ_BUILD_DIR names a build
# that is already configured with the fuzz targets (as scripts/test.sh's
# clang test build is): the targets are brought up to date there and run
# from it, with their corpus and logs in it, instead of in a build of their
# own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARRION_FUZZ_BUILD_DIR:-$root/build/fuzz}"
seconds="${1:-60}"
only="${2:-}"
jobs="${QUARRION_FUZZ_JOBS:-$(nproc)}"

"$root/scripts/setup.sh"
source "$root/scripts/ccache_env.sh"
if [ -n "${QUARRION_FUZZ_BUILD_DIR:-}" ]; then
  if ! grep -q '^QUARRION_BUILD_FUZZERS:BOOL=ON$' "$build/CMakeCache.txt" 2> /dev/null; then
    echo "fuzz: $build is not a build configured with -DQUARRION_BUILD_FUZZERS=ON"
    exit 1
  fi
else
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUARRION_BUILD_TESTS=OFF -DQUARRION_BUILD_FUZZERS=ON > /dev/null
fi
cmake --build "$build" -j "$jobs" --target quarrion_fuzzers

# Runs one target and prints its line; the exit status is the target's result.
run_target() {
  local fuzzer="$1" name
  name="$(basename "$fuzzer")"
  local corpus="$build/corpus/$name"
  local artifacts="$root/fuzz/regressions/$name/"
  local log="$build/$name.log"
  mkdir -p "$corpus" "$artifacts"
  # The first folder takes the new inputs; the others are only read.
  local inputs=("$corpus")
  [ -d "$root/fuzz/seeds/$name" ] && inputs+=("$root/fuzz/seeds/$name")
  # libFuzzer cuts inputs to 1 MiB unless told otherwise; seeds at a reader's
  # size cap may be larger, and are fed whole.
  local largest options=()
  largest="$(find "${inputs[@]}" -type f -printf '%s\n' | sort -n | tail -n 1)"
  if [ "${largest:-0}" -gt 1048576 ]; then options+=("-max_len=$largest"); fi
  # An input the timer let run just past the limit is not kept as a slow one
  # among the regressions: only failures land there.
  local started=$SECONDS status=0 replayed=0
  local limits=(-rss_limit_mb=2048 -artifact_prefix="$artifacts")
  local limit=10
  # Files named one by one run once each, whole, and are not mutated.
  local regressions=()
  mapfile -t regressions < <(find "$artifacts" -type f | sort)
  if [ ${#regressions[@]} -gt 0 ]; then
    limit=30
    "$fuzzer" -timeout=$limit -report_slow_units=$((limit + 1)) "${limits[@]}" \
      "${regressions[@]}" > "$log" 2>&1 || status=$?
    replayed=${#regressions[@]}
  else
    : > "$log"
  fi
  if [ "$status" -eq 0 ]; then
    limit=10
    "$fuzzer" -max_total_time="$seconds" -timeout=$limit -report_slow_units=$((limit + 1)) \
      "${limits[@]}" \
      -print_final_stats=1 \
      "${options[@]}" "${inputs[@]}" >> "$log" 2>&1 || status=$?
  fi
  local elapsed=$((SECONDS - started)) runs rss rate result
  runs="$(awk -v r="$replayed" '/^stat::number_of_executed_units:/ { n = $2 } END { print n + r }' "$log")"
  rss="$(awk '/^stat::peak_rss_mb:/ { n = $2 } END { print n + 0 }' "$log")"
  rate="$(awk -v n="$runs" -v s="$elapsed" 'BEGIN { printf "%.1f", n / (s > 0 ? s : 1) }')"
  if [ "$status" -eq 0 ]; then
    result="passed"
  else
    local kind="crashed"
    if grep -q 'ERROR: libFuzzer: timeout' "$log"; then
      kind="hung (an input ran over $limit s)"
    elif grep -q -e 'ERROR: libFuzzer: out-of-memory' -e 'ERROR: libFuzzer: malloc' "$log"; then
      kind="ran out of memory (over 2048 MB)"
    elif grep -q 'ERROR: LeakSanitizer' "$log"; then
      kind="leaked memory"
    elif grep -q 'runtime error:' "$log"; then
      kind="hit undefined behaviour"
    fi
    local kept
    kept="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)"
    result="FAILED: $kind; input ${kept:-not kept}; log $log"
  fi
  printf 'fuzz: %s ran %s inputs in %d s (%s a second, at most %s MB): %s\n' \
    "$name" "$runs" "$elapsed" "$rate" "$rss" "$result"
  # The report's head: what went wrong and the innermost frames.
  if [ "$status" -ne 0 ]; then
    sed -n '/ERROR:\|runtime error:\|ALARM:/,$p' "$log" | head -n 30 | sed "s/^/fuzz: $name: /"
  fi
  return "$status"
}

targets=()
for fuzzer in "$build"/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  [[ "$(basename "$fuzzer")" == *"$only"* ]] && targets+=("$fuzzer")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no target matches '$only'"; exit 1; }
echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $jobs at a time"

status=0
running=0
for fuzzer in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "$fuzzer" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
