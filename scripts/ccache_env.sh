# Sourced by the build scripts: compiler-cache settings shared by every build
# of this project. CCACHE_DIR is left to the caller (ccache's default place is
# ~/.cache/ccache); paths below the clone are hashed relative to it, so
# clones in different folders hit the same entries.
root="${root:?set root to the clone before sourcing ccache_env.sh}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# A compile that uses a precompiled header is keyed on the ".sum" beside it,
# which cmake/relative_build_paths.sh writes the same in every folder, instead
# of the header itself, which names the folder it was made in.
export CCACHE_PCH_EXTSUM="${CCACHE_PCH_EXTSUM:-1}"
