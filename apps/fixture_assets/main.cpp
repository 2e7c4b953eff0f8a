// Writes a stand-in asset tree for running the client on a machine without
// the retail game: QuarrionFixtureAssets <program folder> [--font-root DIR].
#include <cstdio>
#include <string_view>

#include "apps/fixture_assets/fixture_tree.h"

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
    const auto result = quarrion::fixture_assets::write_fixture_tree(options);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return 1;
    }
    std::printf("wrote %zu fixture files below %s\n", result.files,
                (options.program_folder / "assets" / "original").c_str());
    return 0;
}
