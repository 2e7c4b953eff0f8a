#!/usr/bin/env bash
# Validates every OpenGL shader source with the reference GLSL compiler. The
# files keep the renderers' .bin names; the prefix gives the stage
# (vs_ vertex, fs_ fragment).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
status=0
shopt -s nullglob
for file in "$root"/shaders/glsl/*.bin; do
  name="$(basename "$file")"
  case "$name" in
    vs_*) stage=vert ;;
    fs_*) stage=frag ;;
    *) echo "check_shaders: unknown shader stage for $name" >&2; status=1; continue ;;
  esac
  if ! output="$(glslangValidator -S "$stage" "$file" 2>&1)"; then
    echo "check_shaders: $name failed:" >&2
    echo "$output" >&2
    status=1
  fi
done
exit "$status"
