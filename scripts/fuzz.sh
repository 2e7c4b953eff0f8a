#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while
# (default 60 seconds, or the first argument). Crashing inputs are kept under
# fuzz/regressions/<target>/ and replayed by the unit tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
seconds="${1:-60}"

"$root/scripts/setup.sh"
source "$root/scripts/ccache_env.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARRION_BUILD_TESTS=OFF -DQUARRION_BUILD_FUZZERS=ON > /dev/null
cmake --build "$build" -j "$(nproc)"

status=0
for fuzzer in "$build"/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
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
done
exit "$status"
