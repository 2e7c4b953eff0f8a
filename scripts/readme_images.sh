#!/usr/bin/env bash
# Writes the README's pictures, docs/images/main-menu.png and
# docs/images/tutorial.png, from the fixture tree: builds the optimised
# client and QuarrionFixtureAssets, lays out a program folder as
# `scripts/run.sh --fixture-assets` does, and runs the client under a private
# Xvfb display whose screen Xvfb keeps in a file; the screen is the client
# window's first size (800 x 600), so the window fills it. A replayed
# input script (QUARRION_INPUT_SCRIPT) enters the tutorial from the main menu:
# a click on the TUTORIAL tile, then clicks on the loading screen's
# START. The screen is copied when the client's log names the main menu, and
# again a few seconds after it names the in-match HUD.
#
# Then, when the test build (QUARRION_TEST_BUILD_DIR, default build/test) holds
# the frontend's world glue tests, it runs the one that plays the tutorial to
# its end on the same display and keeps its pictures, one a lesson, in
# docs/images/lessons/ (tutorial_<n>_<lesson>.png); each is checked there for
# its lesson's words in the rectangle the HUD gives them.
#
# Needs Xvfb and python3 (for turning the screen file into PNG). When the
# tutorial cannot be entered, main-menu.png is still written and the script
# says which step did not come. QUARRION_JOBS sets the build's jobs (default:
# all cores); QUARRION_RUN_BUILD_DIR the build folder (build/release).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARRION_RUN_BUILD_DIR:-$root/build/release}"
test_build="${QUARRION_TEST_BUILD_DIR:-$root/build/test}"
jobs="${QUARRION_JOBS:-$(nproc)}"
out="$root/docs/images"
width=800
height=600

for tool in Xvfb python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "readme_images.sh: $tool is needed" >&2
    exit 1
  fi
done

# shellcheck source=scripts/ccache_env.sh
source "$root/scripts/ccache_env.sh"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DQUARRION_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j "$jobs" --target QuarrionClient QuarrionFixtureAssets

work="$(mktemp -d "${TMPDIR:-/tmp}/quarrion-readme.XXXXXX")"
xvfb_pid=""
client_pid=""
cleanup() {
  if [ -n "$client_pid" ]; then kill "$client_pid" 2> /dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT

program="$work/program"
mkdir -p -- "$program/shaders" "$work/home" "$work/screen"
cp -- "$build/bin/QuarrionClient" "$program/"
cp -R -- "$build/bin/shaders/." "$program/shaders/"
"$build/bin/QuarrionFixtureAssets" "$program" > /dev/null

display_number=$((100 + RANDOM % 800))
while [ -e "/tmp/.X${display_number}-lock" ]; do display_number=$((display_number + 1)); done
Xvfb ":${display_number}" -screen 0 "${width}x${height}x24" -fbdir "$work/screen" \
  -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -e "/tmp/.X11-unix/X${display_number}" ] && break
  sleep 0.05
done

# Delays are milliseconds after the previous line. A newcomer's start shows
# the sign-in form, whose PLAY AS GUEST sits at canvas (269, 496, 262, 40);
# the main menu's TUTORIAL tile (the flag) at canvas (269, 447, 60, 60);
# START sits at canvas (492, 449, 246, 58), the 800 x 600 canvas letterboxed
# into the window.
scale=$(python3 -c "print(min($width / 800, $height / 600))")
guest_x=$(python3 -c "print(round(($width - 800 * $scale) / 2 + 400 * $scale))")
guest_y=$(python3 -c "print(round(($height - 600 * $scale) / 2 + 516 * $scale))")
tile_x=$(python3 -c "print(round(($width - 800 * $scale) / 2 + 299 * $scale))")
tile_y=$(python3 -c "print(round(($height - 600 * $scale) / 2 + 477 * $scale))")
start_x=$(python3 -c "print(round(($width - 800 * $scale) / 2 + 615 * $scale))")
start_y=$(python3 -c "print(round(($height - 600 * $scale) / 2 + 478 * $scale))")
cat > "$work/input.txt" << EOF
10000 click $guest_x $guest_y
4000 click $tile_x $tile_y
5000 click $start_x $start_y
2500 click $start_x $start_y
2500 click $start_x $start_y
20000 quit
EOF

(
  cd "$work"
  HOME="$work/home" XDG_DATA_HOME="$work/home" DISPLAY=":${display_number}" \
    ALSOFT_DRIVERS=null QUARRION_INPUT_SCRIPT="$work/input.txt" \
    exec "$program/QuarrionClient"
) > "$work/client.log" 2>&1 &
client_pid=$!

# Waits until the client's log holds the line, at most the seconds given.
wait_for_line() {
  local line="$1" seconds="$2"
  for _ in $(seq 1 $((seconds * 10))); do
    grep -qF -- "$line" "$work/client.log" && return 0
    kill -0 "$client_pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The screen file as a PNG: Xvfb keeps it in XWD form (32-bit pixels).
capture() {
  python3 - "$work/screen/Xvfb_screen0" "$1" << 'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, width, height = fields[0], fields[4], fields[5]
byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
if bits_per_pixel != 32:
    sys.exit("readme_images.sh: the screen file has %d-bit pixels" % bits_per_pixel)
pixels = header_size + 12 * ncolors
rows = bytearray()
for y in range(height):
    line = data[pixels + y * bytes_per_line: pixels + y * bytes_per_line + width * 4]
    rows.append(0)
    for x in range(0, width * 4, 4):
        b, g, r = (line[x], line[x + 1], line[x + 2]) if byte_order == 0 else \
                  (line[x + 3], line[x + 2], line[x + 1])
        rows += bytes((r, g, b))
def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
png = (b"\x89PNG\r\n\x1a\n" +
       chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
open(sys.argv[2], "wb").write(png)
PY
}

mkdir -p -- "$out"
if ! wait_for_line "[nav] main_menu" 60; then
  echo "readme_images.sh: the client did not reach the main menu:" >&2
  cat "$work/client.log" >&2
  exit 1
fi
sleep 3  # the screen slides in
capture "$out/main-menu.png"
echo "readme_images.sh: wrote $out/main-menu.png"

if ! wait_for_line "[nav] game_loading" 30; then
  echo "readme_images.sh: TUTORIAL did not open the loading screen; tutorial.png not written" >&2
  exit 1
fi
if ! wait_for_line "[nav] game_hud" 40; then
  echo "readme_images.sh: START did not enter the tutorial's world; tutorial.png not written" >&2
  tail -n 20 "$work/client.log" >&2
  exit 1
fi
sleep 5  # the map's chunks upload and the view settles
capture "$out/tutorial.png"
echo "readme_images.sh: wrote $out/tutorial.png"

# The lessons' pictures, from the test that plays the course to its end.
lessons_test="$test_build/tests/frontend/quarrion_frontend_world_glue_screen_tests"
if [ ! -x "$lessons_test" ]; then
  echo "readme_images.sh: $lessons_test is not built; the lessons' pictures are not written" >&2
  exit 0
fi
kill "$client_pid" 2> /dev/null || true
wait "$client_pid" 2> /dev/null || true
client_pid=""
mkdir -p -- "$out/lessons"
if ! DISPLAY=":${display_number}" ALSOFT_DRIVERS=null \
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0" \
  QUARRION_SCREENSHOT_DIR="$out/lessons" \
  "$lessons_test" --gtest_filter='WorldGlueScreenshot.EveryLessonOfTheTutorial*' \
  > "$work/lessons.log" 2>&1; then
  echo "readme_images.sh: the tutorial's walk did not pass; its pictures may be missing:" >&2
  tail -n 30 "$work/lessons.log" >&2
  exit 1
fi
echo "readme_images.sh: wrote the lessons' pictures in $out/lessons"
