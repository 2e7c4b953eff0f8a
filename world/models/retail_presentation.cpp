/*
 * Holds the presentation rules for characters, jetpacks and locally launched projectiles. The free
 * functions map colours, ids and directions to display values, while the blink functions share a
 * countdown owned by the caller. JetpackDeathPresentation keeps at most one wreck per player,
 * tagged with a life number: begin fills the slot, tick animates it, update_authority moves it,
 * and finish or clear empties it. LauncherMuzzleTracker stores recent launches through remember,
 * and consume later pairs each with a matching entity.
 */
#include "world/models/retail_presentation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/gameplay/gameplay_limits.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {

// Wreck motion: how fast it turns and tumbles, how fast it falls, and when it
// shrinks away.
constexpr double wreck_yaw_per_second = 180.0;
constexpr double wreck_tumble_x_per_second = 90.0;
constexpr double wreck_tumble_y_per_second = 60.0;
constexpr double wreck_shrink_after_seconds = 2.0;
constexpr double wreck_shrink_seconds = 0.5;
// Bounds the launch list when remembered launches are not consumed.
constexpr std::size_t max_remembered_launches = 8;

bool is_jetpack(std::uint8_t id) {
    return id >= tool_id::first_jetpack && id <= tool_id::last_jetpack;
}

}  // namespace

// Halves rounding up, so 255 becomes 128 and 1 stays 1 instead of vanishing; alpha is kept.
VxlColor retail_character_color(VxlColor color) {
    const auto half = [](std::uint8_t c) { return static_cast<std::uint8_t>((c + 1) / 2); };
    return {half(color.r), half(color.g), half(color.b), color.a};
}

// The product is computed as int and capped before narrowing: 100 becomes 200, while 200 becomes
// 255 instead of wrapping to 144.
VxlColor retail_spawn_flash_color(VxlColor color) {
    const auto twice = [](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::min(255, c * 2));
    };
    return {twice(color.r), twice(color.g), twice(color.b), color.a};
}

bool retail_tool_flashes_with_spawn_protection(std::uint8_t tool) {
    return tool == tool_id::zombie_hand;
}

void retail_spawn_blink_reset(RetailSpawnBlink& blink) {
    blink.blink = 1.0;
}

// The countdown may end slightly below zero and then rests there until a draw refills it or a
// reset sets it to 1.
void retail_spawn_blink_update(RetailSpawnBlink& blink, double interval) {
    if (blink.blink > 0.0 && std::isfinite(interval) && interval > 0.0) blink.blink -= interval;
}

// Returns true while the countdown runs. The first call after it runs out returns false and
// refills it with a third of `value`, so the call changes state: a second call without an update
// in between returns true. With value 3 the refill is 1.0, and a smaller value makes the off calls
// come more often. A value of zero or less returns false and leaves the countdown alone.
bool retail_spawn_blink_draw(RetailSpawnBlink& blink, double value) {
    if (!std::isfinite(value) || value <= 0.0) return false;
    if (blink.blink > 0.0) return true;
    blink.blink = value / 3.0;
    return false;
}

// Tools are searched before items, so a jetpack among the tools wins when both lists hold one.
std::optional<std::uint8_t> retail_jetpack_id(std::span<const std::uint8_t> tools,
                                              std::span<const std::uint8_t> items) {
    for (std::uint8_t id : tools)
        if (is_jetpack(id)) return id;
    for (std::uint8_t id : items)
        if (is_jetpack(id)) return id;
    return std::nullopt;
}

bool has_retail_jetpack(std::span<const std::uint8_t> tools, std::span<const std::uint8_t> items) {
    return retail_jetpack_id(tools, items).has_value();
}

// The names are string literals, so the view stays valid; an id without a model gives an empty
// view.
std::string_view retail_jetpack_model(std::uint8_t jetpack_id) {
    switch (jetpack_id) {
        case 66:
            return "jetpack";
        case 67:
            return "Jetpack2";
        case 68:
            return "JetpackEngineer";
        case 69:
            return "JetpackUGCBuilder";
        default:
            return {};
    }
}

std::string_view retail_back_intel_model() {
    return "intel";
}
std::string_view retail_classic_corpse_model() {
    return "ClassicCorpse";
}

RetailJetpackAttachment retail_back_intel_attachment(bool crouched,
                                                     std::optional<std::uint8_t> jetpack_id) {
    RetailJetpackAttachment attachment{6, 0.1, 0.0, 0.0};
    // An id outside the jetpack range is treated as no jetpack at all.
    const bool jetpack = jetpack_id && is_jetpack(*jetpack_id);
    if (!jetpack) {
        attachment.a = crouched ? -0.65 : -0.38;
        attachment.b = crouched ? 0.5 : 0.9;
    } else if (crouched) {
        attachment.a = -1.15;
        attachment.b = 1.0;
    } else {
        // Only the standing pose distinguishes id 66; crouched, every jetpack shares one
        // placement.
        attachment.a = *jetpack_id == 66 ? -1.1 : -1.0;
        attachment.b = 0.9;
    }
    return attachment;
}

// Yaw 0 faces +y, +x gives -90 and -x gives 90; z is ignored. A direction without horizontal
// length has no yaw and returns 0.
double retail_yaw_degrees(Vec3 direction) {
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y)) return 0.0;
    if (std::hypot(direction.x, direction.y) <= 1e-12) return 0.0;
    return std::atan2(-direction.x, direction.y) * 180.0 / std::numbers::pi;
}

double retail_character_root_yaw_degrees(Vec3 facing) {
    return retail_yaw_degrees(facing);
}

bool JetpackDeathPresentation::begin(std::uint8_t player, std::uint32_t life, std::uint8_t jetpack,
                                     Vec3 position) {
    // Accepts the short numbering 1 to 4 as well, so 2 becomes 67; this must precede the range
    // check.
    if (jetpack >= 1 && jetpack <= 4) jetpack = static_cast<std::uint8_t>(jetpack + 65);
    // A repeated begin for the same life is refused, so it cannot restart the animation. A
    // different life replaces the old wreck.
    if (!is_jetpack(jetpack) || active(player, life)) return false;
    JetpackDeathState state;
    state.player = player;
    state.generation = life;
    state.jetpack = jetpack;
    state.position = position;
    states_[player] = state;
    return true;
}

bool JetpackDeathPresentation::update_authority(std::uint8_t player, std::uint32_t life,
                                                Vec3 position) {
    // Positions tagged with another life are dropped, so a late update cannot move the current
    // wreck.
    if (!active(player, life)) return false;
    states_[player]->position = position;
    return true;
}

bool JetpackDeathPresentation::active(std::uint8_t player, std::uint32_t life) const {
    return states_[player] && states_[player]->generation == life;
}

const JetpackDeathState* JetpackDeathPresentation::state(std::uint8_t player) const {
    // The pointer refers to the stored slot, so it must not be kept across finish, clear or a
    // begin that replaces the wreck.
    return states_[player] ? &*states_[player] : nullptr;
}

std::optional<JetpackDeathState> JetpackDeathPresentation::finish(std::uint8_t player) {
    // Copied before the reset so the caller receives the final state, or nothing if the slot was
    // empty.
    auto state = states_[player];
    states_[player].reset();
    return state;
}

void JetpackDeathPresentation::tick(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) return;
    for (auto& slot : states_) {
        if (!slot) continue;
        JetpackDeathState& s = *slot;
        s.elapsed += seconds;
        s.yaw_offset = std::fmod(s.yaw_offset + wreck_yaw_per_second * seconds, 360.0);
        s.tumble_x = std::fmod(s.tumble_x + wreck_tumble_x_per_second * seconds, 360.0);
        s.tumble_y = std::fmod(s.tumble_y + wreck_tumble_y_per_second * seconds, 360.0);
        // Negative until 2 s have passed, which the clamp turns into full size. At 2.25 s the size
        // is 0.5 and from 2.5 s it is 0; the slot stays occupied even then, until finish or clear.
        const double shrink = (s.elapsed - wreck_shrink_after_seconds) / wreck_shrink_seconds;
        s.size = std::clamp(1.0 - shrink, 0.0, 1.0);
    }
}

void JetpackDeathPresentation::clear() {
    for (auto& slot : states_)
        slot.reset();
}

// Tools that launch the same entity kind share a result, and 0 means the tool launches nothing
// tracked here.
std::uint8_t entity_launched_by_tool(std::uint8_t tool) {
    switch (tool) {
        case 12:
            return 21;  // RPG -> ROCKET
        case 13:
        case 46:
            return 22;  // trip rockets -> ROCKET2
        case 14:
        case 47:
            return 23;  // drill guns -> DRILL
        case 29:
        case 48:
            return 24;  // snow blowers -> SNOWBALL
        case 33:
            return 27;  // MOLOTOV
        case 54:
            return 32;  // CHEMICAL_BOMB
        case 55:
            return 33;  // GL_GRENADE
        case 57:
            return 34;  // STICKY_GRENADE
        case 58:
            return 37;  // PROJECTILE_MINE
        default:
            return 0;
    }
}

void LauncherMuzzleTracker::remember(std::uint8_t tool, Vec3 position, Vec3 velocity, double now) {
    const std::uint8_t kind = entity_launched_by_tool(tool);
    if (kind == 0 || !std::isfinite(now)) return;
    // New launches go to the back, so the front is the oldest and is the one given up when the
    // list is full.
    if (launches_.size() == max_remembered_launches) launches_.erase(launches_.begin());
    launches_.push_back({kind, position, velocity, now});
}

bool LauncherMuzzleTracker::consume(LocalEntity& entity, double now) {
    const double reach = gameplay_limits::launcher_muzzle_match_distance;
    // The negated comparison also discards entries whose age is NaN, which a plain greater-than
    // test would keep.
    std::erase_if(launches_, [now](const Launch& launch) {
        return !(now - launch.time <= gameplay_limits::launcher_muzzle_memory_seconds);
    });
    // Takes the oldest launch of the same kind within reach, not the nearest one.
    for (auto it = launches_.begin(); it != launches_.end(); ++it) {
        if (it->kind != entity.kind) continue;
        const double dx = entity.position.x - it->position.x;
        const double dy = entity.position.y - it->position.y;
        const double dz = entity.position.z - it->position.z;
        // Compares squared distances, which avoids a square root.
        if (dx * dx + dy * dy + dz * dz > reach * reach) continue;
        entity.position = it->position;
        entity.velocity = it->velocity;
        entity.own_launch = 1;
        // Each launch pairs with one entity only. The erase comes after its values are copied, and
        // the immediate return avoids using the invalidated iterator.
        launches_.erase(it);
        return true;
    }
    // An unmatched entity keeps its own position and velocity; only the flag is cleared.
    entity.own_launch = 0;
    return false;
}

}  // namespace quarrion::world
