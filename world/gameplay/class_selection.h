#pragma once
// Class and loadout choice: the rules a match imposes, the stored loadouts of
// the player and the selection that is submitted to the server.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::world {

struct SavedClassLoadout {
    std::vector<std::uint8_t> tools;
    std::vector<std::string> prefabs;
};

struct ClassSelection {
    std::uint8_t class_id = 0;
    std::vector<std::uint8_t> tools;
    std::vector<std::string> prefabs;
    std::vector<std::uint8_t> ugc_items;

    friend bool operator==(const ClassSelection&, const ClassSelection&) = default;
};

struct ClassSelectionRules {
    std::vector<std::uint8_t> disabled_tools;
    bool corvella_mode = false;
    bool ugc_mode = false;
    std::vector<std::string> map_prefab_names;
    std::map<std::uint8_t, SavedClassLoadout> saved_loadouts;

    // True only for an id below 256 listed in disabled_tools.
    bool tool_disabled(std::uint16_t tool) const;
    const SavedClassLoadout* saved_loadout(std::uint8_t class_id) const;
};

// The prefab name that stands for the flare block tool in a construct list.
inline constexpr std::string_view flare_block_construct = "flareblock";
inline constexpr std::size_t max_default_constructs = 3;

std::vector<std::uint16_t> class_row_options(std::uint8_t class_id, std::size_t row,
                                             const ClassSelectionRules& rules);
std::array<std::size_t, 4> saved_row_indices(std::uint8_t class_id,
                                             const ClassSelectionRules& rules);
std::vector<std::string> class_construct_options(std::uint8_t class_id,
                                                 const ClassSelectionRules& rules);
std::vector<std::string> default_class_constructs(std::uint8_t class_id,
                                                  const ClassSelectionRules& rules);
ClassSelection make_class_selection(std::uint8_t class_id, std::span<const std::uint16_t> tools,
                                    std::span<const std::string> prefabs,
                                    const ClassSelectionRules& rules);
ClassSelection automatic_class_selection(std::uint8_t class_id, const ClassSelectionRules& rules);

// 1 to 64 ASCII letters, digits or underscores, and not "flareblock".
bool valid_map_prefab_name(std::string_view name);

}  // namespace quarrion::world
