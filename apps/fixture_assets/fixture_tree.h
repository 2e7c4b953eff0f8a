#pragma once
#include <filesystem>
#include <string>

namespace quarrion::fixture_assets {

// The client's own cosmetics and interface documents in the checkout this
// program was built from (client/cosmetics, client/ui).
std::filesystem::path checkout_cosmetics_root();
std::filesystem::path checkout_ui_root();

struct FixtureTreeOptions {
    // The program folder: the tree goes to <folder>/assets/original and its
    // manifest to <folder>/asset-manifest.json, where the client looks; the
    // client's own packaged files it reads go to <folder>/assets/client.
    std::filesystem::path program_folder;
    // Holds dejavu/DejaVuSans*.ttf and wqy/wqy-microhei.ttc.
    std::filesystem::path font_root = "/usr/share/fonts/truetype";
    // The client's own cosmetics tree (its models and badges), installed as
    // <folder>/assets/client/cosmetics.
    std::filesystem::path cosmetics_root = checkout_cosmetics_root();
    // The client's own interface documents, installed as <folder>/assets/client/ui.
    std::filesystem::path ui_root = checkout_ui_root();
    // The stand-in dedicated-server program; when set, the complete server
    // bundle is laid around it in <folder>/server, so that the client can
    // host. Empty: no bundle.
    std::filesystem::path server_program;
};

struct FixtureTreeResult {
    bool ok = false;
    std::size_t files = 0;
    std::string error;  // empty on success, else one sentence
};

// Writes a stand-in asset tree: placeholder images, KV6 models, sounds and
// skydomes at the paths the client reads, the packaged free fonts under the
// client's font names, a generated training map, and a manifest of their
// sizes and SHA-256; beside it the client's own files it reads (the weapon
// presentation data, empty) and, in <folder>/localization, the English
// catalogue of the keys the screens draw without a built-in text. Every file is replaced in one
// step (a reader sees the old file or the new one); the manifest, written last, is also synced.
// What is costly to make is made once a process. Never throws.
FixtureTreeResult write_fixture_tree(const FixtureTreeOptions& options);

}  // namespace quarrion::fixture_assets
