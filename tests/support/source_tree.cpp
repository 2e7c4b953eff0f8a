/*
 * Turns the two folder macros set at compile time into paths, each built on first call and
 * returned by reference afterwards.
 */
#include "tests/support/source_tree.h"

namespace quarrion::testing {

const std::filesystem::path& source_dir() {
    static const std::filesystem::path dir = QUARRION_SOURCE_DIR;
    return dir;
}

const std::filesystem::path& build_dir() {
    static const std::filesystem::path dir = QUARRION_BUILD_DIR;
    return dir;
}

std::filesystem::path test_shader_root() {
    return source_dir() / "shaders";
}

}  // namespace quarrion::testing
