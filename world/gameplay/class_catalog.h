#pragma once
// The class catalogue: 18 constant rows, class ids 0..17 (0 SOLDIER ... 17
// MEDIC), compiled into the program (class_catalog.generated.cpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quarrion::world {

namespace class_id {
inline constexpr std::uint8_t soldier = 0;
inline constexpr std::uint8_t zombie = 4;
inline constexpr std::uint8_t classic_soldier = 5;
inline constexpr std::uint8_t engineer = 12;
inline constexpr std::uint8_t ugc_builder = 13;
inline constexpr std::uint8_t fast_zombie = 14;
inline constexpr std::uint8_t jump_zombie = 15;
inline constexpr std::uint8_t medic = 17;
}  // namespace class_id

inline constexpr std::size_t class_catalog_size = 18;
inline constexpr std::size_t class_selection_rows = 4;

// One class. Tool lists hold weapon catalogue ids; ids 66..69 are the jetpacks,
// loadout items beyond the catalogue.
struct ClassDefinition {
    std::uint8_t id = 0;
    std::string_view name;          // upper-case catalogue name ("SOLDIER")
    std::string_view display_name;  // "Soldier"
    // The selection rows the player picks one tool from each of.
    std::array<std::span<const std::uint16_t>, class_selection_rows> rows{};
    std::span<const std::uint16_t> carried_tools;    // every member carries these
    std::span<const std::uint16_t> placed_items;     // map-editor objective tools
    std::span<const std::uint16_t> test_tools;       // the sandbox's class loadout
    std::span<const std::uint16_t> preferred_tools;  // first choice when spawning
    std::span<const std::string_view> prefabs;       // the class's own prefab names
    std::array<std::string_view, 2> card_icons{};    // team one, team two
    std::array<std::string_view, 2> portraits{};     // team one, team two
    std::uint16_t starting_blocks = 0;
    std::uint16_t block_capacity = 0;
    double health_damage_multiplier = 1.0;
    std::string_view arm_model_upper;  // relative to the asset root, may be empty
    std::string_view arm_model_lower;
};

std::span<const ClassDefinition> class_catalog();
const ClassDefinition* find_class_definition(std::uint8_t class_id);

// Localisation keys of a class's name and description; empty above 17.
std::string_view class_name_key(std::uint8_t class_id);
std::string_view class_description_key(std::uint8_t class_id);

bool is_zombie_class(std::uint8_t class_id);

// The class's default loadout: the first option of every selection row, then
// the carried tools when `carried` is set, then the test tools when `test` is
// set; each id once, in that order.
std::vector<std::uint16_t> default_class_items(const ClassDefinition& definition, bool test,
                                               bool carried);

// The tool a freshly spawned player holds first: the first preferred tool that
// is a catalogue id and in the loadout, else the first catalogue id of the
// loadout, else none.
std::optional<std::uint8_t> preferred_spawn_tool(const ClassDefinition& definition,
                                                 std::span<const std::uint8_t> loadout);

}  // namespace quarrion::world
