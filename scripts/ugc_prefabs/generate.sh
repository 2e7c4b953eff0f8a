#!/usr/bin/env bash
# Regenerates the map editor's prefab tables in frontend/ugc/ from prefabs.txt,
# formatted with the repository's clang-format style.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/frontend/ugc/ugc_prefab_names.generated.cpp"
python3 "$here/generate.py" > "$out.tmp"
clang-format -i "$out.tmp" --assume-filename="$out"
mv "$out.tmp" "$out"
