#pragma once
// The start the frontend benchmarks share: the fixture tree written into a
// fresh folder below the temporary folder, and the frontend started over it.
// Failures go to standard error under the program's name.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "apps/fixture_assets/fixture_tree.h"
#include "frontend/shell/native_frontend_module.h"

namespace quarrion::bench {

// The folder "quarrion_<program>_<process id>" below the temporary folder,
// emptied and holding the fixture tree, so that two runs at once do not share
// it; none when the tree cannot be written.
inline std::optional<std::filesystem::path> fresh_fixture_folder(const std::string& program) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("quarrion_" + program + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fixture_assets::FixtureTreeOptions tree;
    tree.program_folder = folder;
    const fixture_assets::FixtureTreeResult written = fixture_assets::write_fixture_tree(tree);
    if (!written.ok) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), written.error.c_str());
        return std::nullopt;
    }
    return folder;
}

inline bool start_frontend(frontend::NativeFrontendModule& frontend, const std::string& program) {
    if (frontend.start()) return true;
    std::fprintf(stderr, "%s: %.*s\n", program.c_str(),
                 static_cast<int>(frontend.last_error().size()), frontend.last_error().data());
    return false;
}

}  // namespace quarrion::bench
