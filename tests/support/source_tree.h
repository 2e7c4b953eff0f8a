#pragma once
#include <filesystem>

namespace quarrion::testing {

// The checkout the tests were built from (its scripts, fixtures and shaders)
// and the build folder beside them. They are compiled into one source only,
// so that no other object's compile command or text names the checkout's
// folder and a clone elsewhere reuses the compiler cache's objects.
const std::filesystem::path& source_dir();
const std::filesystem::path& build_dir();

// The shaders the renderer tests load: <source>/shaders.
std::filesystem::path test_shader_root();

}  // namespace quarrion::testing
