#!/usr/bin/env bash
# Installs what is missing, builds the optimised client and installer, and
# runs the client with the given arguments.
#
# --fixture-assets (first argument) runs the client on a stand-in asset tree
# instead of the retail game: the programs and shaders are copied into a
# separate program folder (the client finds its manifest and assets beside
# its own executable), QuarrionFixtureAssets writes the tree and manifest
# there, and the client starts from that folder. QUARRION_FIXTURE_DIR names
# the folder (default: <build>/fixture-client); each run writes over it.
#
# QUARRION_FIXTURE_SCREEN=ugc_loadout opens the map editor's loadout screen over
# the main menu at start, with the tree's prefab pictures as the map's prefabs;
# QUARRION_FIXTURE_SCREEN=custom_match opens the custom-match lobby list.
# ZHQ_EMBERLINE_API_BASE and QUARRION_SCORE_SERVICE_ORIGIN point the client at
# the stand-in online service of tests/support/https_server.py (see README).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARRION_RUN_BUILD_DIR:-$root/build/release}"

fixture=0
if [[ "${1:-}" == "--fixture-assets" ]]; then
  fixture=1
  shift
fi

"$root/scripts/setup.sh"

export CCACHE_DIR="${CCACHE_DIR:-$root/build/ccache}"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DQUARRION_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j "$(nproc)"

if [[ "$fixture" == 0 ]]; then
  exec "$build/bin/QuarrionClient" "$@"
fi

folder="${QUARRION_FIXTURE_DIR:-$build/fixture-client}"
case "$folder" in
  /*) ;;
  *) folder="$PWD/$folder" ;;
esac
if [[ "$(realpath -m -- "$folder")" == "$(realpath -m -- "$build/bin")" ]]; then
  echo "run.sh: the fixture program folder must not be $build/bin" >&2
  exit 1
fi
# Nothing is deleted: the programs, shaders and fixture files are written over
# what an earlier run left, and verification ignores files the manifest does
# not list.
mkdir -p -- "$folder/shaders"
cp -f -- "$build/bin/QuarrionClient" "$build/bin/QuarrionAssetInstaller" "$build/bin/QuarrionStandInServer" "$folder/"
cp -R -f -- "$build/bin/shaders/." "$folder/shaders/"
"$build/bin/QuarrionFixtureAssets" "$folder"
cd -- "$folder"
exec "$folder/QuarrionClient" "$@"
