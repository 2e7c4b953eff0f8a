/*
 * Looks up objectives in one constant table of limits, display groups and counting item ids. Both
 * public lookups go through find_rule and differ in what they take from the rule: one copies its
 * limits and group beside the reported count, the other hands out its id list. The table and lists
 * are constants, so a returned span stays valid for the whole run.
 */
#include "frontend/ugc/ugc_objectives.h"

#include <array>

namespace quarrion::frontend {

namespace {

constexpr std::uint8_t blue_spawn_ids[] = {7, 8, 9};
constexpr std::uint8_t green_spawn_ids[] = {4, 5, 6};
constexpr std::uint8_t blue_base_ids[] = {13, 14, 15};
constexpr std::uint8_t green_base_ids[] = {10, 11, 12};
constexpr std::uint8_t neutral_base_ids[] = {16, 17, 18};
constexpr std::uint8_t ammo_drop_ids[] = {1};
constexpr std::uint8_t health_drop_ids[] = {0};
constexpr std::uint8_t block_drop_ids[] = {2};
constexpr std::uint8_t bomb_drop_ids[] = {3};

struct ObjectiveRule {
    std::string_view key;
    std::int32_t minimum;
    std::int32_t maximum;
    std::uint8_t group;
    std::span<const std::uint8_t> ids;
};

// The three NEUTRAL_ZONES rows share one id list, so an item id alone does not tell which
// objective it serves. Groups do not rise steadily down the table: the bomb row has group 3 after
// a row of group 5.
constexpr std::array<ObjectiveRule, 12> objective_rules = {{
    {"UGC_OBJECTIVE_TEAM1_SPAWN_POINTS", 1, 10, 1, blue_spawn_ids},
    {"UGC_OBJECTIVE_TEAM2_SPAWN_POINTS", 1, 10, 1, green_spawn_ids},
    {"UGC_OBJECTIVE_TEAM1_ZONE", 1, 1, 2, blue_base_ids},
    {"UGC_OBJECTIVE_TEAM2_ZONE", 1, 1, 2, green_base_ids},
    {"UGC_OBJECTIVE_TC_NEUTRAL_ZONES", 2, 10, 3, neutral_base_ids},
    {"UGC_OBJECTIVE_MH_NEUTRAL_ZONES", 2, 10, 3, neutral_base_ids},
    {"UGC_OBJECTIVE_DIA_NEUTRAL_ZONES", 2, 5, 3, neutral_base_ids},
    {"UGC_OBJECTIVE_AMMOCRATE_SPAWNS", 2, 25, 4, ammo_drop_ids},
    {"UGC_OBJECTIVE_HEALTHCRATE_SPAWNS", 2, 25, 4, health_drop_ids},
    {"UGC_OBJECTIVE_BLOCKCRATE_SPAWNS", 2, 25, 4, block_drop_ids},
    {"UGC_OBJECTIVE_BLOCKCOUNT", 0, 100000, 5, {}},
    {"UGC_OBJECTIVE_BOMB_SPAWNS", 1, 5, 3, bomb_drop_ids},
}};

const ObjectiveRule* find_rule(std::string_view key) {
    for (const ObjectiveRule& rule : objective_rules)
        if (rule.key == key) return &rule;
    return nullptr;
}

}  // namespace

bool ugc_objective_complete(const UgcLoadoutObjective& objective) {
    // With limits 2 and 10, counts of 2 and 10 pass while 1 and 11 fail.
    return objective.minimum <= objective.count && objective.count <= objective.maximum;
}

std::optional<UgcLoadoutObjective> ugc_loadout_objective(std::string_view key, std::int32_t count) {
    const ObjectiveRule* rule = find_rule(key);
    if (!rule) return std::nullopt;
    // The count is kept as reported, even outside the limits, so that ugc_objective_complete can
    // judge it.
    return UgcLoadoutObjective{std::string(key), count, rule->minimum, rule->maximum, rule->group};
}

std::span<const std::uint8_t> ugc_loadout_entity_ids_for_objective(std::string_view key) {
    const ObjectiveRule* rule = find_rule(key);
    return rule ? rule->ids : std::span<const std::uint8_t>{};
}

}  // namespace quarrion::frontend
