#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "assets/asset_install.h"
#include "assets/asset_manifest.h"

// Pieces of the verification and install that the asset code and its tests
// share; nothing outside assets/ includes this header.
namespace quarrion::assets::detail {

// Two fonts that an install copies from the source tree when they are there
// and match; verification never looks at them. Read-only after start-up.
extern const std::array<AssetManifestEntry, 2> optional_language_fonts;

// Copies one file and proves the copy matches entry (size and SHA-256). On
// false, error holds the message and a partly written destination is left for
// the caller to remove.
bool copy_and_hash(const std::filesystem::path& source, const std::filesystem::path& destination,
                   const AssetManifestEntry& entry, std::string& error);

// parent(target) / "<name>.<suffix>-<steady clock ns>-<process counter>".
// Touches no file.
std::filesystem::path unique_sibling(const std::filesystem::path& target, std::string_view suffix);

// True when name is a staging or previous-tree sibling name of the folder
// named destination_name, as unique_sibling forms them.
bool is_install_sibling_name(std::string_view name, std::string_view destination_name);

// The install with its table of optional fonts given, so tests can use fonts
// of their own.
AssetInstallResult install_asset_tree_atomic(
    const std::filesystem::path& source, const std::filesystem::path& destination,
    const AssetManifest& manifest, std::span<const AssetManifestEntry> optional_fonts,
    const std::function<void(const AssetInstallProgress&)>& progress);

}  // namespace quarrion::assets::detail
