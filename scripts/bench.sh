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
# Each program's output is kept so that the goals can be listed at the end.
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" "$@" | tee "$out/$(basename "$program").txt"
done

echo "== goals (load average $(cut -d' ' -f1-3 /proc/loadavg))"
# The figure that the pattern's group picks out of a program's summary line.
figure() { sed -E "s/$2/\1/" <<< "$1"; }
remesh="$(grep -h '^chunk re-meshing:' "$out/live_match_bench.txt" 2>/dev/null || true)"
memory="$(grep -h '^resident memory:' "$out/busy_match_bench.txt" 2>/dev/null || true)"
if [ -n "$remesh" ]; then
  echo "re-meshing: worst call $(figure "$remesh" '.* ([0-9.]+) ms at worst .*') ms" \
    "($(figure "$remesh" '.*; ([0-9.]+) ms of the thread.s own time.*') ms of its own time)" \
    "against the 2 ms budget; a chunk $(figure "$remesh" '.* ([0-9.]+)x the bulk mesher.*')x" \
    "the bulk mesher against 1.5x"
else
  echo "re-meshing: not measured"
fi
tick="$(grep -h '^frontend_tick p99' "$out/busy_match_bench.txt" 2>/dev/null || true)"
allocations="$(grep -h '^allocations per tick:' "$out/busy_match_bench.txt" 2>/dev/null || true)"
if [ -n "$tick" ]; then
  echo "busy match: frontend_tick p99 $(figure "$tick" '^frontend_tick p99 ([0-9.]+) ms.*') ms" \
    "against 4 ms, worst $(figure "$tick" '.*, worst ([0-9.]+) ms.*') ms against 8 ms"
else
  echo "busy match: frontend_tick not measured"
fi
if [ -n "$allocations" ]; then
  echo "busy match: allocations per tick median $(figure "$allocations" '^allocations per tick: median ([0-9]+),.*')" \
    "against 0, p99 $(figure "$allocations" '^[^,]*, p99 ([0-9]+),.*') against 8"
else
  echo "busy match: allocations per tick not measured"
fi
if [ -n "$memory" ]; then
  echo "busy match: resident $(figure "$memory" '.*, ([0-9.]+) MB at its end.*') MB at the end," \
    "peak $(figure "$memory" '.*peak ([0-9.]+) MB.*') MB, against the 200 MB budget"
else
  echo "busy match: not measured"
fi
