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
# A precompiled header is the exception: clang records in it the absolute
# paths of its sources and reads the main one again when a compile that uses
# it is preprocessed, which ccache does whenever its direct mode misses. One
# made in another folder fails there once that folder is gone, and ccache then
# compiles the object without storing it. So a precompiled header keeps its
# absolute paths and is cached per folder, and beside it goes the ".sum" that
# ccache hashes in its place for the compiles that use it (pch_external_checksum
# in scripts/ccache_env.sh): a digest of what the header is made from (the
# compiler, its arguments and every file it read, each named relative to the
# clone), the same in every folder.
here="$PWD/"
root="${0%/cmake/*}"
# The project's cache settings hold for a build that did not source them
# (Ninja run by hand, an IDE): without them ccache takes no compile that makes
# or uses a precompiled header. What the caller set is kept.
# shellcheck source=scripts/ccache_env.sh
source "$root/scripts/ccache_env.sh"
emits_pch=0
for argument in "$@"; do
  [[ "$argument" == "-emit-pch" ]] && emits_pch=1
done
if [[ $emits_pch -eq 1 ]]; then
  output=""
  depfile=""
  previous=""
  for argument in "$@"; do
    [[ "$previous" == "-o" ]] && output="$argument"
    [[ "$previous" == "-MF" ]] && depfile="$argument"
    previous="$argument"
  done
  rm -f "$output.sum"
  env -u CCACHE_BASEDIR -u CCACHE_NOHASHDIR "$@" || exit
  # Without the list of files it read there is no digest: the compiles that
  # use the header are then keyed on the header itself.
  [[ -n "$output" && -n "$depfile" && -f "$depfile" ]] || exit 0
  compiler="$1"
  [[ "${compiler##*/}" == ccache* ]] && compiler="$2"
  sources="$(<"$depfile")"
  sources="${sources//\\$'\n'/ }"
  read -r -a sources <<<"${sources#*: }"
  made_from="$(printf '%s\n' "$@" && "$compiler" --version && sha256sum -- "${sources[@]}")" || exit 0
  made_from="${made_from//"$here"/}"
  printf '%s\n' "${made_from//"$root"/@}" | sha256sum >"$output.sum.$$" &&
    mv -f "$output.sum.$$" "$output.sum"
  exit
fi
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
