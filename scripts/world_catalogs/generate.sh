#!/usr/bin/env bash
# Regenerates the constant tables of the gameplay catalogues in world/gameplay/ and the
# class voice banks in world/sound/ from the row lists in this folder, formatted with the repository's clang-format style.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for pair in weapons:weapon_catalog entities:entity_catalog classes:class_catalog; do
  script="${pair%%:*}"
  table="${pair##*:}"
  python3 "$here/$script.py" > "$root/world/gameplay/$table.generated.cpp"
  clang-format -i "$root/world/gameplay/$table.generated.cpp"
done
python3 "$here/class_voices.py" > "$root/world/sound/class_voice.generated.cpp"
clang-format -i "$root/world/sound/class_voice.generated.cpp"
