#!/bin/bash
# The compiler launcher of the project's C++ compiles, in front of ccache: an
# argument that names a file below the folder the compile runs in (the build
# folder under Ninja) is passed relative to it. CMake names the precompiled
# header and its header by absolute paths behind -Xclang, where ccache's
# base_dir does not rewrite them, so without this a clone in another folder
# missed the cache for every object that uses the precompiled header. The
# compiler reads the same files either way: the paths are relative to its
# working folder.
here="$PWD/"
arguments=()
for argument in "$@"; do
  if [[ "$argument" == "$here"?* ]]; then
    arguments+=("${argument#"$here"}")
  else
    arguments+=("$argument")
  fi
done
exec "${arguments[@]}"
