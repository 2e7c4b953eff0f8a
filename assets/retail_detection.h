#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_manifest.h"
#include "assets/steam_roots.h"

// Finding the player's copy of the retail game: in every library of a Steam
// root, below or around a folder the player chose, and across every Steam
// root of the machine (Wine-family prefixes included). Nothing here keeps
// state between calls or throws; the installer runs these on the thread of the
// task that needs them (its worker thread in the first-run flow).
namespace quarrion::assets {

// The result of the automatic search.
struct DetectedAssetSource {
    // On success the game folder the retail files were found in; on failure
    // the game folder whose failure error reports, when there is one.
    std::optional<std::filesystem::path> game_directory;
    // The asset source inside game_directory (canonical); present exactly on
    // success.
    std::optional<std::filesystem::path> source;
    // Empty on success; on failure the most telling failure, or empty when no
    // game folder gave one.
    std::string error;
};

// What bringing the retail game's native Steam runtime along did. This
// platform has none to bring, so both fields stay cleared.
struct NativeSteamRuntimeImport {
    int status = 0;
    std::string error;  // empty on success
};

// The folders in which one Steam root keeps the retail game, across the root
// and every library it lists (Windows drive paths of a Wine prefix mapped to
// the host), without duplicates, in the order found.
std::vector<std::filesystem::path> steam_game_directories(const std::filesystem::path& steam_root);

// The folder that really holds the retail files, found by trying every known
// layout below and around folder and checking each quickly against the
// manifest. Clears error on success (a canonical path); otherwise nothing and
// one message naming the most complete layout that failed.
std::optional<std::filesystem::path> find_asset_source(const std::filesystem::path& folder,
                                                       const AssetManifest& manifest,
                                                       std::string& error);

// Searches every game folder of every Steam root of the environment and
// stops at the first that holds a verifying asset source.
DetectedAssetSource detect_asset_source(const AssetManifest& manifest,
                                        const SteamSearchEnvironment& environment);

// Where the folder picker opens for the running user: the first retail game
// folder found, else the first Steam root's steamapps/common; nothing when
// neither exists.
std::optional<std::filesystem::path> default_asset_source_directory();

// Run after every successful import; does nothing on this platform.
NativeSteamRuntimeImport import_native_steam_runtime(const std::filesystem::path& asset_source,
                                                     const std::filesystem::path& install_folder);

namespace detail {

// Appends the asset places that a chosen folder leads to when it is a Steam
// root, a library, its steamapps or common folder, a Wine prefix, a prefix's
// drive_c folder or a folder of bottles.
void append_selected_steam_layouts(std::vector<std::filesystem::path>& list,
                                   const std::filesystem::path& folder);

// The lexically normal path without a trailing separator: /a/b/ gives /a/b,
// the root path and the empty path stay as they are.
std::filesystem::path without_trailing_separator(const std::filesystem::path& path);

// The last component of without_trailing_separator(path), ASCII lower-cased;
// empty for a root-only path.
std::string last_component_lower(const std::filesystem::path& path);

// default_asset_source_directory for a given environment.
std::optional<std::filesystem::path> default_asset_source_directory_in(
    const SteamSearchEnvironment& environment);

}  // namespace detail
}  // namespace quarrion::assets
