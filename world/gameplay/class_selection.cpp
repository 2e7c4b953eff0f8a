/*
 * Turns a class id and a match's rules into the loadout a player can choose or is given. Row
 * options and construct options are filtered from the class catalogue first; saved choices are
 * then matched against those filtered lists, and make_class_selection merges the picks with the
 * class's carried tools. automatic_class_selection runs that whole path without player input. The
 * functions keep no state of their own, so calls that exchange row indices must be given the same
 * rules.
 */
#include "world/gameplay/class_selection.h"

#include <algorithm>

#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {

// Zombies and the classic soldier build with plain blocks only.
bool builds_plain_blocks_only(std::uint8_t class_id) {
    return is_zombie_class(class_id) || class_id == class_id::classic_soldier;
}

template <typename T, typename U>
bool contains(const std::vector<T>& list, const U& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool ClassSelectionRules::tool_disabled(std::uint16_t tool) const {
    // The range test must come before the narrowing cast: 261 would otherwise become 5 and count
    // as disabled whenever tool 5 is.
    return tool < 256 && contains(disabled_tools, static_cast<std::uint8_t>(tool));
}

const SavedClassLoadout* ClassSelectionRules::saved_loadout(std::uint8_t class_id) const {
    const auto found = saved_loadouts.find(class_id);
    // The pointer refers into the saved_loadouts map, so it is valid only while that entry exists;
    // null means nothing is stored for the class.
    return found == saved_loadouts.end() ? nullptr : &found->second;
}

std::vector<std::uint16_t> class_row_options(std::uint8_t class_id, std::size_t row,
                                             const ClassSelectionRules& rules) {
    const ClassDefinition* definition = find_class_definition(class_id);
    if (definition == nullptr || row >= class_selection_rows) return {};
    std::vector<std::uint16_t> options;
    for (std::uint16_t tool : definition->rows[row])
        if (!rules.tool_disabled(tool)) options.push_back(tool);
    return options;
}

// Indices count positions in the filtered options, not in the catalogue row. With a row of 5, 9,
// 12, tool 5 disabled and 12 saved, the options are 9, 12 and the index is 1. A row without a
// saved match stays at 0, even when it has no options.
std::array<std::size_t, 4> saved_row_indices(std::uint8_t class_id,
                                             const ClassSelectionRules& rules) {
    std::array<std::size_t, 4> indices{};
    const SavedClassLoadout* saved = rules.saved_loadout(class_id);
    if (saved == nullptr) return indices;
    for (std::size_t row = 0; row < indices.size(); ++row) {
        const auto options = class_row_options(class_id, row, rules);
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (options[i] <= 255 &&
                contains(saved->tools, static_cast<std::uint8_t>(options[i]))) {
                indices[row] = i;
                // The first match in row order wins, whatever the order of the saved tools.
                break;
            }
        }
    }
    return indices;
}

std::vector<std::string> class_construct_options(std::uint8_t class_id,
                                                 const ClassSelectionRules& rules) {
    std::vector<std::string> options;
    if (!builds_plain_blocks_only(class_id) && !rules.tool_disabled(tool_id::flare_block))
        options.emplace_back(flare_block_construct);
    // Disabling the prefab tool removes all prefabs, but a flare block entry added above remains.
    if (rules.tool_disabled(tool_id::prefab)) return options;
    const ClassDefinition* definition = find_class_definition(class_id);
    if (definition == nullptr) return options;
    for (std::string_view name : definition->prefabs) {
        const std::string text(name);
        // A class prefab that shares a name with a map prefab is skipped here; the map loop below
        // can still add it, at its place among the map names. Classes limited to plain blocks
        // return before that loop.
        if (!contains(rules.map_prefab_names, text) && !contains(options, text))
            options.push_back(text);
    }
    if (builds_plain_blocks_only(class_id)) return options;
    for (const std::string& name : rules.map_prefab_names)
        if (valid_map_prefab_name(name) && !contains(options, name)) options.push_back(name);
    return options;
}

std::vector<std::string> default_class_constructs(std::uint8_t class_id,
                                                  const ClassSelectionRules& rules) {
    if (rules.corvella_mode || rules.ugc_mode || rules.tool_disabled(tool_id::prefab)) return {};
    if (const SavedClassLoadout* saved = rules.saved_loadout(class_id)) {
        const auto options = class_construct_options(class_id, rules);
        std::vector<std::string> chosen;
        for (const std::string& name : saved->prefabs) {
            if (chosen.size() == max_default_constructs) break;
            if (contains(options, name) && !contains(chosen, name)) chosen.push_back(name);
        }
        // If none of the saved names is still on offer, the class defaults below apply instead.
        if (!chosen.empty()) return chosen;
    }
    const ClassDefinition* definition = find_class_definition(class_id);
    // At least three prefabs are required because the loop below reads indices 0 to 2 unchecked;
    // this bound has to move together with max_default_constructs.
    if (definition == nullptr || definition->prefabs.size() <= 2) return {};
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < max_default_constructs; ++i)
        chosen.emplace_back(definition->prefabs[i]);
    return chosen;
}

ClassSelection make_class_selection(std::uint8_t class_id, std::span<const std::uint16_t> tools,
                                    std::span<const std::string> prefabs,
                                    const ClassSelectionRules& rules) {
    ClassSelection selection;
    selection.class_id = class_id;
    const ClassDefinition* definition = find_class_definition(class_id);
    // An unknown class yields a selection with only its id set; the given tools and prefabs are
    // dropped.
    if (definition == nullptr) return selection;
    const auto add = [&](std::uint16_t tool) {
        if (tool > 255 || rules.tool_disabled(tool)) return;
        const auto id = static_cast<std::uint8_t>(tool);
        if (!contains(selection.tools, id)) selection.tools.push_back(id);
    };
    for (std::uint16_t tool : tools)
        add(tool);
    // Carried tools go through the same filter after the picks, so a disabled one is left out and
    // one already picked keeps its earlier position.
    for (std::uint16_t tool : definition->carried_tools)
        add(tool);
    selection.prefabs.assign(prefabs.begin(), prefabs.end());
    return selection;
}

ClassSelection automatic_class_selection(std::uint8_t class_id, const ClassSelectionRules& rules) {
    const auto indices = saved_row_indices(class_id, rules);
    std::vector<std::uint16_t> tools;
    for (std::size_t row = 0; row < class_selection_rows; ++row) {
        const auto options = class_row_options(class_id, row, rules);
        // The empty check also protects the modulo from a zero divisor; a row with every tool
        // disabled contributes nothing.
        if (!options.empty()) tools.push_back(options[indices[row] % options.size()]);
    }
    const auto prefabs = default_class_constructs(class_id, rules);
    return make_class_selection(class_id, tools, prefabs, rules);
}

bool valid_map_prefab_name(std::string_view name) {
    // The flare block's name is reserved, since a map prefab called that could not be told apart
    // from the tool in a construct list.
    if (name.empty() || name.size() > 64 || name == flare_block_construct) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

}  // namespace quarrion::world
