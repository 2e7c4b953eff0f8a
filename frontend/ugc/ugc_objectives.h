#pragma once
// What a user-made map still needs in its game mode: the objective rows the
// editor server reports as (key, count) pairs, with each rule's limits and
// display group, and the map-editor items that count towards each.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarrion::frontend {

struct UgcLoadoutObjective {
    std::string key;  // also the row's localisation key
    std::int32_t count = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::uint8_t group = 0;  // 1 to 5; lists are ordered by it

    friend bool operator==(const UgcLoadoutObjective&, const UgcLoadoutObjective&) = default;
};

// Met when the count lies within the limits, both inclusive.
bool ugc_objective_complete(const UgcLoadoutObjective& objective);

// The row of a reported pair; none for a key the rules do not know (keys
// match exactly).
std::optional<UgcLoadoutObjective> ugc_loadout_objective(std::string_view key, std::int32_t count);

// The map-editor item ids that count for an objective; empty for the block
// count and for unknown keys.
std::span<const std::uint8_t> ugc_loadout_entity_ids_for_objective(std::string_view key);

}  // namespace quarrion::frontend
