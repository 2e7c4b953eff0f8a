#!/usr/bin/env bash
# Installs what is missing, builds the optimised client and installer, and
# runs the client with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARRION_RUN_BUILD_DIR:-$root/build/release}"

"$root/scripts/setup.sh"

export CCACHE_DIR="${CCACHE_DIR:-$root/build/ccache}"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DQUARRION_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j "$(nproc)"
exec "$build/bin/QuarrionClient" "$@"
