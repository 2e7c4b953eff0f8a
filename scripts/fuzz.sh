#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while
# (default 60 seconds, or the first argument; a second argument runs only the
# targets whose names contain it), printing each one's inputs per second.
# Crashing inputs are kept under fuzz/regressions/<target>/ and replayed by
# the unit tests. QUARRION_FUZZ_JOBS bounds the build's jobs (default: cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
seconds="${1:-60}"
only="${2:-}"
jobs="${QUARRION_FUZZ_JOBS:-$(nproc)}"

"$root/scripts/setup.sh"
source "$root/scripts/ccache_env.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARRION_BUILD_TESTS=OFF -DQUARRION_BUILD_FUZZERS=ON > /dev/null
cmake --build "$build" -j "$jobs"

status=0
for fuzzer in "$build"/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  [[ "$name" == *"$only"* ]] || continue
  corpus="$build/corpus/$name"
  artifacts="$root/fuzz/regressions/$name/"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  echo "fuzz: $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -artifact_prefix="$artifacts" \
      "$corpus" "${seeds[@]}" > "$build/$name.log" 2>&1; then
    echo "fuzz: $name found a failure; see $build/$name.log and $artifacts"
    status=1
  fi
  # libFuzzer's last line: "Done <runs> runs in <seconds> second(s)".
  awk -v name="$name" '/^Done [0-9]+ runs in [0-9]+ second/ {
      printf "fuzz: %s ran %d inputs in %d s (%d a second)\n", name, $2, $5, $2 / ($5 > 0 ? $5 : 1) }' \
    "$build/$name.log"
done
exit "$status"
