#!/bin/bash
# The compiler launcher of the project's C++ compiles, in front of ccache, so
# that a clone in another folder hits the same cache entries:
# - an argument that names a file below the folder the compile runs in (the
#   build folder under Ninja) is passed relative to it. CMake names the
#   precompiled header and its header by absolute paths behind -Xclang, where
#   ccache's base_dir does not rewrite them.
# - a batch of a unity build is compiled from a copy beside it that includes
#   its sources relative to the clone (found through the -I of the clone every
#   compile has): CMake's batch names them by absolute path, so its text, which
#   ccache hashes, differed in every clone. A source that an earlier -I folder
#   also holds keeps its absolute path.
# The compiler reads the same files either way.
here="$PWD/"
root="${0%/cmake/*}"
arguments=()
search=()
source_at=-1
previous=""
for argument in "$@"; do
  if [[ "$argument" == "$here"?* ]]; then
    argument="${argument#"$here"}"
  fi
  if [[ "$argument" == -I?* ]]; then
    search+=("${argument#-I}")
  elif [[ "$previous" == "-c" ]]; then
    source_at=${#arguments[@]}
  fi
  arguments+=("$argument")
  previous="$argument"
done

batch="${arguments[$source_at]-}"
if [[ $source_at -ge 0 && "$batch" == */Unity/unity_*_cxx.cxx && -f "$batch" ]]; then
  before=()
  found_root=0
  for folder in "${search[@]}"; do
    if [[ "$folder" == "$root" ]]; then
      found_root=1
      break
    fi
    before+=("$folder")
  done
  if [[ $found_root -eq 1 ]]; then
    copy="${batch%.cxx}.relative.cxx"
    text=""
    while IFS= read -r line || [[ -n "$line" ]]; do
      if [[ "$line" == "#include \"$root/"*\" ]]; then
        relative="${line#"#include \"$root/"}"
        relative="${relative%\"}"
        for folder in "${before[@]}"; do
          [[ -e "$folder/$relative" ]] && relative=""
        done
        [[ -n "$relative" ]] && line="#include \"$relative\""
      fi
      text+="$line"$'\n'
    done <"$batch"
    if [[ ! -f "$copy" || "$(<"$copy")"$'\n' != "$text" ]]; then
      printf '%s' "$text" >"$copy.$$" && mv -f "$copy.$$" "$copy"
    fi
    arguments[source_at]="$copy"
  fi
fi
exec "${arguments[@]}"
