# Every third-party library the project uses, found once. A folder links the
# ones it owns PRIVATE, so a stray include elsewhere fails to build.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(SDL2 REQUIRED CONFIG)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)

# stb is header-only in Debian (libstb-dev): its implementation is compiled
# once by the folder that uses it.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)

find_path(ANGELSCRIPT_INCLUDE_DIR angelscript.h REQUIRED)
find_library(ANGELSCRIPT_LIBRARY angelscript REQUIRED)
find_library(ANGELSCRIPT_ADDON_LIBRARY angelscript-addon REQUIRED)
add_library(quarrion_angelscript INTERFACE)
target_include_directories(quarrion_angelscript SYSTEM INTERFACE
  ${ANGELSCRIPT_INCLUDE_DIR} ${ANGELSCRIPT_INCLUDE_DIR}/angelscript)
target_link_libraries(quarrion_angelscript INTERFACE
  ${ANGELSCRIPT_ADDON_LIBRARY} ${ANGELSCRIPT_LIBRARY} Threads::Threads)

if(QUARRION_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUARRION_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
