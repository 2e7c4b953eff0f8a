#pragma once
// The retail profile's progression rules: the level curve of a stat and the
// names of the score reasons.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// The 182 rows of the profile's stat table, in its order.
std::span<const RetailProfileStatDefinition> retail_profile_stats();

RetailProgressionLevel calculate_retail_progression_level(double value, double base, double growth);

// The curve of the first row with the stat id; none without a row or curve.
std::optional<RetailProgressionLevel> retail_progression_for_stat(std::uint32_t stat, double value);

// The key of a score reason (0 to 250 with a name), else "STAT_" and the code.
std::string retail_score_reason_label(std::uint32_t reason);

}  // namespace quarrion::frontend
