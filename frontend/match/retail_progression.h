#pragma once
// The retail profile's progression rules: the level curve of a stat, the
// class and mode ranks, the names of the score reasons, and the profile the
// screen shows built from a player's score values.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::frontend {

enum class RetailStatFormat : std::uint8_t { number = 0, hours = 1, percent = 2 };

struct RetailProfileStatDefinition {
    std::uint32_t id = 0;
    std::string_view category;
    std::string_view label;
    bool has_curve = true;
    bool shows_points = false;
    double base = 10.0;
    double growth = 1.15;
    RetailStatFormat format = RetailStatFormat::number;
};

struct RetailProgressionLevel {
    std::int32_t level = 1;
    double percent = 0.0;          // through the level; not clamped
    double start_threshold = 0.0;  // passed to reach the level
    double end_threshold = 0.0;    // to pass for the next; the largest double once ended
};

// A rank criterion is met when the stat's level is strictly above `level`.
struct RetailRankCriterion {
    std::uint32_t stat_id = 0;
    std::uint32_t level = 0;
};

struct RetailRankDefinition {
    std::string_view name;
    std::array<RetailRankCriterion, 3> intermediate{};
    std::uint8_t intermediate_count = 0;
    std::array<RetailRankCriterion, 3> advanced{};
    std::uint8_t advanced_count = 0;
};

// One score key's two figures as the score service keeps them.
struct RetailProfileScoreValue {
    double value = 0.0;   // drives the curve; shown for most stats
    double points = 0.0;  // shown for the mode scores and weapon points
};

enum class PlayerProfileRowKind : std::uint8_t { category = 0, stat = 1, rank = 2 };

struct PlayerProfileRowLevel {
    std::int32_t level = 1;
    double value = 0.0;
    double start_threshold = 0.0;
    double end_threshold = 0.0;
};

struct PlayerProfileRow {
    PlayerProfileRowKind kind = PlayerProfileRowKind::stat;
    std::string category;            // what the screen's filter compares; empty for ranks
    std::string label;               // a key, as the presentation translates it
    std::string value;               // the figure's text; empty for headings
    std::optional<double> progress;  // 0..1, only for stats with a curve
    std::optional<PlayerProfileRowLevel> level;
};

// The built profile; rows by tab: player stats, game modes, classes,
// equipment (the inventory tab has none).
struct PlayerProfileData {
    std::string player_name;
    double kill_death_ratio = 0.0;
    std::array<std::vector<PlayerProfileRow>, 4> rows;
};

using RetailProfileScores = std::map<std::uint32_t, RetailProfileScoreValue>;

// The ease factor of each new level up to 99 (entries 0 and 1 unread).
extern const std::array<double, 100> level_ease_factor;

// The 182 rows of the profile's stat table, in its order.
std::span<const RetailProfileStatDefinition> retail_profile_stats();

RetailProgressionLevel calculate_retail_progression_level(double value, double base, double growth);

// The curve of the first row with the stat id; none without a row or curve.
std::optional<RetailProgressionLevel> retail_progression_for_stat(std::uint32_t stat, double value);

std::size_t retail_profile_stat_definition_count();
// The 17 class and mode ranks, in the profile's order.
std::span<const RetailRankDefinition> retail_rank_definitions();
std::size_t retail_rank_definition_count();

PlayerProfileData build_retail_player_profile(std::string player_name,
                                              const RetailProfileScores& scores);

// Fixed notation with the given decimals for any finite double, digit by
// digit beyond the integer types; "0" for a figure that has no text.
std::string fixed_notation_text(double value, int decimals);

// A plain figure: whole within a millionth, else at most two decimals, never
// grouped; a figure beyond every integer type is written out in full.
std::string retail_number_text(double value);

// The key of a score reason (0 to 250 with a name), else "STAT_" and the code.
std::string retail_score_reason_label(std::uint32_t reason);

}  // namespace quarrion::frontend
