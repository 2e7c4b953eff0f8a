# Compiler launcher, warnings and sanitizers for every target of the project.

find_program(QUARRION_CCACHE ccache)
if(QUARRION_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QUARRION_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUARRION_CCACHE})
endif()

add_compile_options(-Wall -Wextra)

if(QUARRION_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QUARRION_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUARRION_BUILD_FUZZERS needs clang (CC=clang CXX=clang++)")
  endif()
  # Every library is instrumented for coverage; only the fuzz targets link
  # libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
