#pragma once
// What the map editor knows of a prefab by its name: its category (the tab
// of the construct library), its English display name and its size class.
// The tables hold hashes of the lower-cased names only, so any name with a
// stored hash gets that row; callers that turn a name into a path check the
// name itself.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarrion::frontend {

enum class UgcPrefabCategory : std::uint8_t {
    landscape = 0,
    buildings = 1,
    nature = 2,
    props = 3,
    roads = 4,
    signs = 5,
};

// The order of the construct library's tabs.
inline constexpr std::array<UgcPrefabCategory, 6> prefab_categories = {
    UgcPrefabCategory::landscape, UgcPrefabCategory::buildings, UgcPrefabCategory::nature,
    UgcPrefabCategory::props,     UgcPrefabCategory::roads,     UgcPrefabCategory::signs};

// 32-bit FNV-1a over the name with ASCII letters lower-cased.
std::uint32_t ugc_prefab_name_hash(std::string_view name);

std::optional<UgcPrefabCategory> ugc_prefab_category(std::string_view name);
// The tab's localisation key; a value outside the six reads as props.
std::string_view ugc_prefab_category_localization_key(UgcPrefabCategory category);
std::optional<std::string_view> ugc_prefab_display_name(std::string_view name);
std::optional<std::string_view> ugc_prefab_size_localization_key(std::string_view name);

}  // namespace quarrion::frontend
