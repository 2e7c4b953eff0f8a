#pragma once
// Presentation rules of players and their gear: team tints, the spawn
// protection blink, jetpacks and the intel carried on the back, the wreck of a
// jetpack death and the muzzle of a player's own launches. Main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "world/gameplay/local_entity.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {

VxlColor retail_character_color(VxlColor color);
VxlColor retail_spawn_flash_color(VxlColor color);
bool retail_tool_flashes_with_spawn_protection(std::uint8_t tool);

struct RetailSpawnBlink {
    double blink = 0.0;  // seconds of blink left
};
void retail_spawn_blink_reset(RetailSpawnBlink& blink);
void retail_spawn_blink_update(RetailSpawnBlink& blink, double interval);
bool retail_spawn_blink_draw(RetailSpawnBlink& blink, double value);

std::optional<std::uint8_t> retail_jetpack_id(std::span<const std::uint8_t> tools,
                                              std::span<const std::uint8_t> items);
bool has_retail_jetpack(std::span<const std::uint8_t> tools, std::span<const std::uint8_t> items);
std::string_view retail_jetpack_model(std::uint8_t jetpack_id);
std::string_view retail_back_intel_model();
std::string_view retail_classic_corpse_model();

struct RetailJetpackAttachment {
    std::uint8_t part = 0;
    double scale = 0.0;
    double a = 0.0;
    double b = 0.0;
};
RetailJetpackAttachment retail_back_intel_attachment(bool crouched,
                                                     std::optional<std::uint8_t> jetpack_id);

// Yaw of a direction in degrees: atan2(-x, y); 0 for a non-finite or vertical one.
double retail_yaw_degrees(Vec3 direction);
// The body yaw of a character facing a direction, by the same rule.
double retail_character_root_yaw_degrees(Vec3 facing);

struct JetpackDeathState {
    std::uint8_t player = 0;
    std::uint32_t generation = 0;  // life serial of the death it presents
    std::uint8_t jetpack = 0;      // jetpack tool id 66..69
    Vec3 position;                 // wreck position
    double size = 1.0;
    double yaw_offset = 0.0;  // degrees
    double tumble_x = 0.0;    // degrees about X (pitch offset)
    double tumble_y = 0.0;    // degrees about Y
    double elapsed = 0.0;
};

// The wrecks of players who died in jetpack flight, one per player id.
class JetpackDeathPresentation {
public:
    // Jetpack kinds 1..4 count as tools 66..69; false for anything else, or when
    // this life's presentation is already running.
    bool begin(std::uint8_t player, std::uint32_t life, std::uint8_t jetpack, Vec3 position);
    bool update_authority(std::uint8_t player, std::uint32_t life, Vec3 position);
    bool active(std::uint8_t player, std::uint32_t life) const;
    const JetpackDeathState* state(std::uint8_t player) const;
    std::optional<JetpackDeathState> finish(std::uint8_t player);
    void tick(double seconds);
    void clear();

private:
    std::array<std::optional<JetpackDeathState>, 256> states_;
};

// Remembers the local player's launches so that the projectile entity the
// server creates for one is drawn from the muzzle.
class LauncherMuzzleTracker {
public:
    void remember(std::uint8_t tool, Vec3 position, Vec3 velocity, double now);
    // True (and the entity's position, velocity and own-launch byte taken from
    // the launch) when a fresh launch of a tool that makes this entity kind lies
    // near it; the launch is forgotten then.
    bool consume(LocalEntity& entity, double now);
    void clear() { launches_.clear(); }

private:
    struct Launch {
        std::uint8_t kind = 0;
        Vec3 position;
        Vec3 velocity;
        double time = 0.0;
    };
    std::vector<Launch> launches_;
};

// The entity kind that a launch of a tool creates, 0 for none.
std::uint8_t entity_launched_by_tool(std::uint8_t tool);

}  // namespace quarrion::world
