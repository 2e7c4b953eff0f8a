# Compiler launcher, warnings and sanitizers for every target of the project.

find_program(QUARRION_CCACHE ccache)
if(QUARRION_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QUARRION_CCACHE})
  # The C++ compiles go through cmake/relative_build_paths.sh, which passes
  # the precompiled header's paths relative to the build folder and compiles a
  # unity batch from a copy that names its sources relative to the clone: a
  # clone in another folder then hits the same cache entries
  # (scripts/ccache_env.sh). A precompiled header itself is cached per folder,
  # as clang records the folder in it; the objects that use it are keyed on a
  # digest the launcher writes beside it, the same in every folder.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/relative_build_paths.sh
                                  ${QUARRION_CCACHE})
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
  # The product's libraries of the test build are shared (below) and so
  # position-independent; the programs that link them stay as above. Nothing
  # replaces a library's functions from outside it, so the compiler may
  # inline and call them directly within the library, as in a program: the
  # optimised hot sources keep their speed.
  add_compile_options(
    "$<IF:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>,-fPIC;-fno-semantic-interposition,-fno-pie>")
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
  # Each sanitised test program carries the debug information of every
  # library it links: a test build is several gigabytes of programs, most of
  # it the frontend's. Written compressed, the programs take a quarter less
  # disk for a few seconds more of linking; the sanitisers' symbolizer reads
  # the compressed sections, so reports keep their file and line.
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

# The sanitised clang build keeps only the line tables of its debug
# information: the sanitisers' reports and the symbolised stacks need file,
# line and the inlined frames, which the line tables carry, while the types
# and variables of full information were a large part of the build's compile
# and link CPU and of its disk. For a debugger, configure with
# -DQUARRION_FULL_DEBUG_INFO=ON.
option(QUARRION_FULL_DEBUG_INFO
       "Full debug information (types and variables) in the sanitised clang build" OFF)
if(QUARRION_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT QUARRION_FULL_DEBUG_INFO)
  foreach(language C CXX)
    foreach(config DEBUG RELWITHDEBINFO)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1-gline-tables-only\\2" CMAKE_${language}_FLAGS_${config}
                           "${CMAKE_${language}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

# The sanitised test build makes the product's libraries shared
# (QUARRION_SHARED_LIBRARIES, on by default there and allowed nowhere else): a
# test program, fuzz target or walked app then links only its own objects
# against them where it would copy in every library it uses, so the programs
# link in a fraction of the time and the build tree takes a fraction of the
# disk, and a change to one library relinks that library and not the
# programs above it. Each library names the libraries it needs; the sanitiser
# runtimes are linked into the programs only, so a library's undefined names
# are checked where a program links it. The programs find the libraries in
# the build tree through their run paths. The price is paid when a process
# starts: the loader binds the names the libraries use of each other, about
# 30 ms more CPU for a frontend test program (0.13 s against 0.10 s), a small
# part of a test run next to the links it saves. The coverage counters of
# the libraries a fuzz target links are found there as in a static program,
# one module a library. The optimised builds and the installed programs are
# always static.
set(quarrion_shared_default OFF)
if(QUARRION_SANITIZE AND QUARRION_BUILD_TESTS)
  set(quarrion_shared_default ON)
endif()
option(QUARRION_SHARED_LIBRARIES
       "Build the product's libraries as shared libraries (sanitised test builds)"
       ${quarrion_shared_default})
if(QUARRION_SHARED_LIBRARIES AND NOT (QUARRION_SANITIZE AND QUARRION_BUILD_TESTS))
  message(FATAL_ERROR "QUARRION_SHARED_LIBRARIES is for the sanitised test build only")
endif()
if(QUARRION_SHARED_LIBRARIES)
  set(QUARRION_LIBRARY_TYPE SHARED)
  # A program is linked again only when its own objects change: a library's
  # new build is loaded by the programs as they are.
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
else()
  set(QUARRION_LIBRARY_TYPE STATIC)
endif()

if(QUARRION_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUARRION_BUILD_FUZZERS needs clang (CC=clang CXX=clang++)")
  endif()
  # Every library is instrumented for coverage; only the fuzz targets link
  # libFuzzer's main (fuzz/ adds the coverage to the targets' own sources).
  # Undefined behaviour stops the run as a crash does, so the fuzzer keeps
  # the input.
  if(QUARRION_SANITIZE)
    # The sanitised test build serves the fuzz targets too: they link the
    # libraries the tests link, so the code is compiled once for both. The
    # test programs' own sources are not instrumented; the libraries' calls
    # into the coverage hooks land in the sanitiser runtime's empty defaults.
    # Only the libraries a fuzz target links carry the coverage
    # (fuzz/CMakeLists.txt marks them with QUARRION_FUZZ_COVERAGE): the
    # others, the frontend and the renderers among them, would compile the
    # counters and comparison hooks for no target. The libraries are
    # optimised (-O1, the build's debug information kept): at -O0 the fuzz
    # targets ran 10 to 50 times fewer inputs a second than at -O1, too few
    # to find anything in a few seconds. The test programs' own sources stay
    # at the build type's -O0. The undefined-behaviour checks make even a
    # container's operator[] too costly for the inliner's usual threshold, so
    # the libraries called it out of line in every loop; a higher threshold
    # took a sixth off the processor time of the suites that play loopback
    # matches and cost no more compile time.
    add_compile_options(
      "$<$<BOOL:$<TARGET_PROPERTY:QUARRION_FUZZ_COVERAGE>>:-fsanitize=fuzzer-no-link>"
      "$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,STATIC_LIBRARY;SHARED_LIBRARY>:-O1>"
      "$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,STATIC_LIBRARY;SHARED_LIBRARY>:SHELL:-mllvm -inline-threshold=400>")
  else()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # Optimised as far as the fuzzing needs, with only the line tables for
    # the reports' file and line: a fuzz build of its own compiles every
    # library a second time, and full debug information and -O2 take about a
    # sixth of it.
    add_compile_options(-O1 -gline-tables-only)
  endif()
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

# quarrion_unity_by_family(<target> [FAMILY <name> <folder>...]...): the
# target's sources are batched by family instead of in the order they are
# listed: a source of shell/<room>/ goes with the other sources of that room,
# or of the family a FAMILY names for its folder or for the source itself (a
# FAMILY may name single .cpp files as well as folders; rooms of one family of
# screens share a batch: a batch of its own for each small room would parse
# the shell's headers once more each), any other source with those of its
# first folder, each family in near-equal batches of at most
# QUARRION_UNITY_BATCH (0: one batch a family), or of the size its
# `BATCH <n>` names after the family's name. A change to one family's
# private header then compiles again that family's batches and the batches of
# the sources elsewhere that include it, not the neighbours the listing put
# them with.
function(quarrion_unity_by_family target)
  set(current)
  set(expect_batch OFF)
  foreach(argument IN LISTS ARGN)
    if(argument STREQUAL "FAMILY")
      set(current "")
    elseif(current STREQUAL "")
      set(current "${argument}")
    elseif(argument STREQUAL "BATCH")
      set(expect_batch ON)
    elseif(expect_batch)
      string(MAKE_C_IDENTIFIER "${current}" current_id)
      set(batch_of_${current_id} "${argument}")
      set(expect_batch OFF)
    else()
      set(family_of_${argument} "${current}")
    endif()
  endforeach()
  get_target_property(sources ${target} SOURCES)
  set(families)
  foreach(source IN LISTS sources)
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(skip OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(DEFINED family_of_${source})
      set(family "${family_of_${source}}")
    elseif(source MATCHES "^(shell/[^/]+)/")
      set(family "${CMAKE_MATCH_1}")
      if(DEFINED family_of_${family})
        set(family "${family_of_${family}}")
      endif()
    elseif(source MATCHES "^([^/]+)/")
      set(family "${CMAKE_MATCH_1}")
    else()
      set(family "top")
    endif()
    string(MAKE_C_IDENTIFIER "${family}" family)
    list(APPEND families ${family})
    list(APPEND family_${family} ${source})
  endforeach()
  list(REMOVE_DUPLICATES families)
  foreach(family IN LISTS families)
    list(LENGTH family_${family} count)
    set(batches 1)
    set(size ${QUARRION_UNITY_BATCH})
    if(DEFINED batch_of_${family} AND QUARRION_UNITY_BATCH GREATER 0)
      set(size ${batch_of_${family}})
    endif()
    if(size GREATER 0)
      math(EXPR batches "(${count} + ${size} - 1) / ${size}")
    endif()
    set(index 0)
    foreach(source IN LISTS family_${family})
      math(EXPR batch "${index} * ${batches} / ${count}")
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP
                   "${family}${batch}")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# quarrion_hot_sources(<files...>): sources the test programs spend most of
# their time in (meshing and editing whole maps, the per-draw uniform
# snapshots, the Vorbis decoder and PNG codec compiled from stb) are optimised
# in the sanitised build too: at -O0 the suites that load, mesh and draw whole
# maps spend much of their time in these few files' iterator and accessor
# calls. -O2, not the libraries' -O1: at -O1 clang leaves the std::array and
# std::vector accessors of the mesher's inner loop as calls (and the linker
# may then keep a test source's -O0 copy of them); meshing the maps of the
# loopback matches was over half the CPU of their suites. The sanitisers and
# the debug information stay; elsewhere the build type's flags hold.
function(quarrion_hot_sources)
  if(QUARRION_SANITIZE)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O2)
  endif()
endfunction()
