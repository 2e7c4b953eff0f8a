#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quarrion::assets {

// The two places of a verified retail tree.
struct AssetRootLocations {
    std::filesystem::path packaged;             // install root / "assets" / "original"
    std::optional<std::filesystem::path> user;  // user data folder / "assets" / "original"
};

// XDG_DATA_HOME/Quarrion when that variable holds an absolute path, else
// HOME/.local/share/Quarrion, else nothing. Read at every call; never throws.
std::optional<std::filesystem::path> user_data_directory();

// Path arithmetic only: nothing on disk is looked at.
AssetRootLocations asset_root_locations(const std::filesystem::path& install_root);

// Creates the folder (and its ancestors, which stay), then proves it accepts a
// file by writing and removing a probe. Never throws.
bool directory_is_writable(const std::filesystem::path& folder);

// The packaged place when its asset folder is writable, else the user place
// (with the packaged client files linked beside it). Clears error on success,
// sets one sentence on failure. Never throws.
std::optional<std::filesystem::path> choose_asset_destination(
    const std::filesystem::path& install_root, std::string& error);

// Makes user_asset_folder/"client" show packaged_asset_folder/"client": a
// directory link, or a copy where links cannot be made. Clears error on
// success, sets one sentence on failure. Never throws.
bool link_packaged_client_assets(const std::filesystem::path& user_asset_folder,
                                 const std::filesystem::path& packaged_asset_folder,
                                 std::string& error);

}  // namespace quarrion::assets
