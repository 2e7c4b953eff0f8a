/*
 * Turns a prefab name into the path of its preview image, and refuses names outside the short
 * ASCII set before they become part of a path.
 */
#include "world/motion/prefab_assets.h"

#include <string>

namespace quarrion::world {
namespace {

constexpr std::size_t max_prefab_name = 64;

}  // namespace

bool valid_prefab_name(std::string_view name) {
    if (name.empty() || name.size() > max_prefab_name) return false;
    for (const char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::filesystem::path prefab_preview_asset(const std::filesystem::path& asset_root,
                                           std::string_view name) {
    if (!valid_prefab_name(name)) return {};
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The search looks anywhere in the name, so "my_prefab_x" stays as it is while "Tower" becomes
    // "prefab_tower".
    if (lower.find("prefab_") == std::string::npos) lower.insert(0, "prefab_");
    return asset_root / "prefabs" / (lower + ".png");
}

}  // namespace quarrion::world
