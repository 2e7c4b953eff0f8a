#!/usr/bin/env bash
# Builds the optimised benchmark programs and runs each; extra arguments go to
# every program (for example --benchmark_filter=Verify).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"

"$root/scripts/setup.sh"
# The compiler cache stays in ccache's own place (~/.cache/ccache unless the
# caller sets CCACHE_DIR), shared with every other build of the project.
# shellcheck source=scripts/ccache_env.sh
source "$root/scripts/ccache_env.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUARRION_BUILD_TESTS=OFF -DQUARRION_BUILD_BENCHMARKS=ON > /dev/null
cmake --build "$build" -j "$(nproc)"
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" "$@"
done
