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
# With --fixture-assets the client also starts in a stand-in online world
# (scripts/world/world.sh): the online service over HTTPS with a certificate
# authority of its own, the public match relay and a listed match with bots,
# all on free loopback ports, stopped when the client ends. The terminal
# shows one line per service; the client's output and the services' logs go
# to the fixture folder's "world" folder. --offline (after --fixture-assets)
# starts the client without them, as a machine without a network would.
# --steam (after --fixture-assets) lays the stand-in Steam library beside the
# client and sets it up with two friends, one of them playing in the listed
# match (world.sh --steam), so presence, the browser's FRIENDS source, the
# invite dialog, Steam lobbies and the Workshop can be tried.
#
# QUARRION_FIXTURE_SCREEN=ugc_loadout opens the map editor's loadout screen over
# the main menu at start, with the tree's prefab pictures as the map's prefabs;
# QUARRION_FIXTURE_SCREEN=custom_match opens the custom-match lobby list, and
# QUARRION_FIXTURE_SCREEN=hud the in-match HUD with every section showing.
# QUARRION_DEBUG_VFX=grenade (or corpse, grave, rocket) starts on the gameplay
# debug lab instead of the sign-in and plays that effect once; Ctrl+Shift+F10
# opens and closes the lab from any screen outside a live or hosted match.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARRION_RUN_BUILD_DIR:-$root/build/release}"

fixture=0
online=1
steam=0
if [[ "${1:-}" == "--fixture-assets" ]]; then
  fixture=1
  shift
  while [[ "${1:-}" == "--offline" || "${1:-}" == "--steam" ]]; do
    [[ "$1" == "--offline" ]] && online=0
    [[ "$1" == "--steam" ]] && steam=1
    shift
  done
fi

"$root/scripts/setup.sh"

# The compiler cache the test and bench builds share (ccache_env.sh).
source "$root/scripts/ccache_env.sh"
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
# Nothing is deleted but a Steam library an earlier --steam run laid there:
# the programs, shaders and fixture files are written over what an earlier
# run left, and verification ignores files the manifest does not list.
mkdir -p -- "$folder/shaders"
cp -f -- "$build/bin/QuarrionClient" "$build/bin/QuarrionAssetInstaller" "$build/bin/QuarrionStandInServer" "$folder/"
cp -R -f -- "$build/bin/shaders/." "$folder/shaders/"
# The stand-in Steam library only where it was asked for: a client finds a
# libsteam_api.so beside it.
if [[ "$steam" == 1 ]]; then
  cp -f -- "$build/bin/stand-in-steam/libsteam_api.so" "$folder/"
else
  rm -f -- "$folder/libsteam_api.so"
fi
"$build/bin/QuarrionFixtureAssets" "$folder"
cd -- "$folder"
if [[ "$online" == 0 ]]; then
  exec "$folder/QuarrionClient" "$@"
fi
world_options=()
[[ "$steam" == 1 ]] && world_options+=(--steam)
exec "$root/scripts/world/world.sh" run "$folder" "$build/bin" "${world_options[@]}" -- "$folder/QuarrionClient" "$@"
