// Writes a stand-in asset tree for running the client on a machine without
// the retail game: QuarrionFixtureAssets <program folder> [--font-root DIR].
// With the stand-in server program (QuarrionStandInServer) beside this
// program, the server bundle the client hosts with goes in <folder>/server.
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "apps/fixture_assets/fixture_tree.h"
#include "core/resource_paths.h"

namespace {

constexpr const char* stand_in_name = "QuarrionStandInServer";

// The stand-in server beside this program, or nothing (with the reason on
// standard error: the tree is still written, without a server bundle).
std::filesystem::path stand_in_server() {
    std::string error;
    const std::optional<std::filesystem::path> self =
        quarrion::core::current_executable_path(error);
    if (!self) {
        std::fprintf(stderr, "QuarrionFixtureAssets: no server bundle laid: %s\n", error.c_str());
        return {};
    }
    const std::filesystem::path program = self->parent_path() / stand_in_name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(program, ec)) {
        std::fprintf(stderr,
                     "QuarrionFixtureAssets: %s is missing, so no server bundle is laid and the "
                     "client cannot host a match\n",
                     program.c_str());
        return {};
    }
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    quarrion::fixture_assets::FixtureTreeOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--font-root" && i + 1 < argc) {
            options.font_root = argv[++i];
        } else if (!arg.empty() && arg.front() != '-' && options.program_folder.empty()) {
            options.program_folder = arg;
        } else {
            std::fprintf(stderr,
                         "usage: QuarrionFixtureAssets <program folder> [--font-root DIR]\n");
            return 2;
        }
    }
    if (options.program_folder.empty()) {
        std::fprintf(stderr, "usage: QuarrionFixtureAssets <program folder> [--font-root DIR]\n");
        return 2;
    }
    options.server_program = stand_in_server();
    const auto result = quarrion::fixture_assets::write_fixture_tree(options);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return 1;
    }
    std::printf("wrote %zu fixture files below %s\n", result.files,
                (options.program_folder / "assets" / "original").c_str());
    if (!options.server_program.empty())
        std::printf("laid the server bundle in %s\n", (options.program_folder / "server").c_str());
    return 0;
}
