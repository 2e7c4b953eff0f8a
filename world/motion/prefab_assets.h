#pragma once
// Files of a prefab under the asset root.
#include <filesystem>
#include <string_view>

namespace quarrion::world {

// Prefab names come from servers and map files: only 1 to 64 ASCII letters,
// digits and underscores name a prefab file.
bool valid_prefab_name(std::string_view name);

// The preview image of a prefab: "prefabs/prefab_<name>.png" under the asset
// root, the name lower-cased (ASCII) and "prefab_" put in front unless it
// already holds it. A name that valid_prefab_name refuses gives an empty path
// (it could leave the asset root).
std::filesystem::path prefab_preview_asset(const std::filesystem::path& asset_root,
                                           std::string_view name);

}  // namespace quarrion::world
