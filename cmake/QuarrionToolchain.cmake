# Compiler launcher, warnings and sanitizers for every target of the project.

find_program(QUARRION_CCACHE ccache)
if(QUARRION_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QUARRION_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUARRION_CCACHE})
endif()

add_compile_options(-Wall -Wextra)

# The linker: mold, else lld, else the compiler's default. Linking the
# sanitised test programs with their debug information is a large part of a
# build with the default linker.
set(QUARRION_LINKER "auto" CACHE STRING "Linker: auto, mold, lld or default")
set_property(CACHE QUARRION_LINKER PROPERTY STRINGS auto mold lld default)
set(quarrion_linker "${QUARRION_LINKER}")
if(quarrion_linker STREQUAL "auto")
  set(quarrion_linker default)
  foreach(candidate mold lld)
    find_program(QUARRION_${candidate}_PROGRAM NAMES ${candidate} ld.${candidate})
    if(QUARRION_${candidate}_PROGRAM)
      include(CheckCXXSourceCompiles)
      set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=${candidate})
      check_cxx_source_compiles("int main() { return 0; }" QUARRION_LINKS_WITH_${candidate})
      unset(CMAKE_REQUIRED_LINK_OPTIONS)
      if(QUARRION_LINKS_WITH_${candidate})
        set(quarrion_linker ${candidate})
        break()
      endif()
    endif()
  endforeach()
endif()
if(NOT quarrion_linker STREQUAL "default")
  add_link_options(-fuse-ld=${quarrion_linker})
endif()
message(STATUS "Linker: ${quarrion_linker}")

if(QUARRION_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitised programs are position-dependent: a test suite's process
  # starts in half the time when the loader does not relocate a few hundred
  # megabytes of instrumented code and data first, and a test run starts
  # several hundred of them. Optimised builds stay position-independent.
  add_compile_options(-fno-pie)
  add_link_options(-no-pie)
  # Each sanitised test program carries the debug information of every
  # library it links: a test build is several gigabytes of programs, most of
  # it the frontend's. Written compressed, the programs take a quarter less
  # disk for a few seconds more of linking; the sanitisers' symbolizer reads
  # the compressed sections, so reports keep their file and line.
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

if(QUARRION_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUARRION_BUILD_FUZZERS needs clang (CC=clang CXX=clang++)")
  endif()
  # Every library is instrumented for coverage; only the fuzz targets link
  # libFuzzer's main. Undefined behaviour stops the run as a crash does, so
  # the fuzzer keeps the input.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Optimised as far as the fuzzing needs, with only the line tables for the
  # reports' file and line: a fuzz build compiles every library a second
  # time, and full debug information and -O2 take about a sixth of it.
  add_compile_options(-O1 -gline-tables-only)
endif()

# Every library compiles in batches of sources (a unity build): the headers a
# folder's sources share are parsed once a batch. Sixteen took a third off the
# libraries' compile time against eight; larger batches gained nothing more
# and cost a longer rebuild after a one-file change. Sources keep their
# file-local names apart, so any batch size builds.
set(QUARRION_UNITY_BATCH 16 CACHE STRING "Library sources per unity batch")
function(quarrion_unity_library target)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUARRION_UNITY_BATCH})
endfunction()

# quarrion_hot_sources(<files...>): sources the test programs spend most of
# their time in (meshing and editing whole maps, the per-draw uniform
# snapshots, the Vorbis decoder and PNG codec compiled from stb) are optimised
# in the sanitised build too: at -O0 the suites that load, mesh and draw whole
# maps spend much of their time in these few files' iterator and accessor
# calls. The sanitisers and the debug information stay; elsewhere the build
# type's flags hold.
function(quarrion_hot_sources)
  if(QUARRION_SANITIZE)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O1)
  endif()
endfunction()
