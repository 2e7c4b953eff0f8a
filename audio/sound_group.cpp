/*
 * Turns sound group names into sample names, semitone ranges into playback ratios, and tool ids
 * into blast cues. The functions keep no state, so equal arguments give equal results; variety in
 * pitch comes from the caller's seed. The bounds of a blast cue are semitones, in the form that
 * the pitch function takes.
 */
#include "audio/sound_group.h"

#include <cmath>

namespace quarrion::audio {

namespace {

// One table row. The names view string literals, so a cue built from a row stays valid after the
// call.
struct ExplosionSound {
    std::uint8_t tool_id;
    std::string_view dry;
    std::string_view underwater;
    bool detuned;
};

// The blast sounds by weapon catalogue tool id.
constexpr ExplosionSound explosion_sounds[] = {
    {12, "rocketexplode", "rocketexplode_water", true},
    {13, "rocket_trip_explode", "rocket_trip_explode_water", true},
    {46, "rocket_trip_explode", "rocket_trip_explode_water", true},
    {14, "drillexplode", "drillexplode_water", true},
    {47, "drillexplode", "drillexplode_water", true},
    {20, "turr_rocketexplode", "turr_rocketexplode_water", true},
    {21, "dynamiteexplode", "dynamiteexplode_water", true},
    {33, "molotov_land_explode", "molotov_land_water", true},
    {54, "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_explode_001-005",
     "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_water_001-003", false},
    {55, "Zhq_soundfx_PLAYER_specalist_wpn_GRENADE_LAUNCHER_explode_001-005",
     "Zhq_soundfx_PLAYER_specalist_wpn_GRENADE_LAUNCHER_explode_water_001-005", false},
    {57, "Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_explode_001-005",
     "Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_explode_water_001-005", false},
    {58, "Zhq_soundfx_PLAYER_engineer__wpn_mine_launcher_mine_explode_001-004",
     "Zhq_soundfx_PLAYER_engineer__wpn_mine_launcher_mine_explode_water_001-004", false},
    {59, "Zhq_soundfx_PLAYER_miner_wpn_C4_explode_001-003",
     "Zhq_soundfx_PLAYER_miner_wpn_C4_explode_water_001-003", false},
};
constexpr ExplosionSound default_explosion_sound{0, "explode", "waterexplode", true};
constexpr float explosion_detune_semitones = 0.8f;

// Checks the characters but not the length; callers must pass exactly three. On failure `value`
// holds whatever was read so far.
bool three_digits(std::string_view text, int& value) {
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::vector<std::string> sound_group_stems(std::string_view name) {
    if (name.empty()) return {};
    const std::size_t dash = name.rfind('-');
    // Ensures three characters on each side of the last dash before any are cut out. In
    // "bullet_break_001-004" the dash is at 16 and the size is 20.
    if (dash == std::string_view::npos || dash < 3 || name.size() != dash + 4) {
        return {std::string(name)};
    }
    int first = 0;
    int last = 0;
    if (!three_digits(name.substr(dash - 3, 3), first) ||
        !three_digits(name.substr(dash + 1, 3), last) || first < 1 || first > last ||
        last - first > 32) {
        return {std::string(name)};
    }
    const std::string_view prefix = name.substr(0, dash - 3);
    std::vector<std::string> stems;
    stems.reserve(static_cast<std::size_t>(last - first + 1));
    for (int n = first; n <= last; ++n) {
        // Zero padding keeps the width of the group name: 12 becomes "012". `last` is at most 999,
        // so three digits suffice.
        const char digits[3] = {static_cast<char>('0' + n / 100),
                                static_cast<char>('0' + n / 10 % 10),
                                static_cast<char>('0' + n % 10)};
        stems.push_back(std::string(prefix) + std::string(digits, 3));
    }
    return stems;
}

float retail_sound_pitch_ratio(float low, float high, std::uint32_t seed) {
    if (!std::isfinite(low) || !std::isfinite(high)) return 1.0f;
    // Equal bounds skip the rounding to thousandths and ignore the seed.
    if (low == high) return std::exp2(low / 12.0f);
    const float lo = std::fmin(low, high);
    const float hi = std::fmax(low, high);
    // Truncation goes towards zero, so -0.8 and 0.8 semitones become -66 and 66.
    const float lo_scaled = std::trunc(lo / 12.0f * 1000.0f);
    const float hi_scaled = std::trunc(hi / 12.0f * 1000.0f);
    // Bounds whose thousandths do not fit a 32-bit integer give the low bound.
    if (!(lo_scaled >= -2147483648.0f && hi_scaled < 2147483648.0f)) {
        return std::exp2(lo / 12.0f);
    }
    const auto lo_m = static_cast<std::int32_t>(lo_scaled);
    const auto hi_m = static_cast<std::int32_t>(hi_scaled);
    if (hi_m < lo_m) return std::exp2(lo / 12.0f);
    // The subtraction is done in 64 bits because the difference of two 32-bit values can overflow.
    const std::uint32_t span =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(hi_m) - lo_m) + 1u;
    // For -66 to 66 the span is 133; seed 200 leaves 67, giving v = 1 and a ratio of 2^0.001. The
    // zero test guards the modulo.
    const std::int64_t v = static_cast<std::int64_t>(lo_m) + (span == 0 ? seed : seed % span);
    const float semitones = static_cast<float>(v) / 1000.0f * 12.0f;
    return std::exp2(semitones / 12.0f);
}

world::RetailCue retail_explosion_sound(std::uint8_t tool_id, bool underwater) {
    const ExplosionSound* sound = &default_explosion_sound;
    for (const ExplosionSound& row : explosion_sounds)
        if (row.tool_id == tool_id) sound = &row;
    // Without detune the bounds are -0.0 and 0.0, which compare equal and so give a ratio of
    // exactly 1.0.
    const float detune = sound->detuned ? explosion_detune_semitones : 0.0f;
    return {underwater ? sound->underwater : sound->dry, -detune, detune};
}

}  // namespace quarrion::audio
