/*
 * Chooses between single shots and a loop for a weapon's fire sound, and times when a running loop
 * may stop. A loop is opened with a quantum, its length in seconds, and then advanced each frame
 * with the firing state. Letting go does not cut it at once: it ends at the next quantum boundary.
 */
#include "world/sound/weapon_fire_sound.h"

#include <cmath>
#include <string_view>

#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {

constexpr std::uint8_t minigun_tool = 8;
constexpr std::uint8_t machine_gun_tool = 15;
constexpr double full_spin = 0.999999;
constexpr double named_quantum_fallback = 0.1;
// Tick periods summed in floating point fall a hair short of a boundary they
// reach exactly (six 1/60 s ticks are not quite 0.1 s): count those as there.
constexpr double boundary_tolerance_seconds = 1e-9;

double named_quantum(const WeaponDefinition& definition, std::string_view name) {
    const auto constant = find_retail_weapon_constant(definition, name);
    // A constant that is absent or has no value falls back to 0.1 s.
    return constant && constant->has_value ? constant->value : named_quantum_fallback;
}

}  // namespace

FireSoundShape fire_sound_shape(const FireSoundInput& input) {
    if (input.silent) return FireSoundShape::None;
    if (!input.loop_cue) return FireSoundShape::Single;
    // Below full spin the minigun plays single shots, just as the machine gun does when not
    // deployed.
    if (input.tool_id == minigun_tool)
        return input.spin >= full_spin ? FireSoundShape::Loop : FireSoundShape::Single;
    if (input.tool_id == machine_gun_tool)
        return input.deployed ? FireSoundShape::Loop : FireSoundShape::Single;
    return FireSoundShape::Loop;
}

bool fire_loop_held(const FireSoundInput& input) {
    return input.trigger_live || input.sustain != 0;
}

double fire_loop_quantum(std::uint8_t tool_id, bool deployed) {
    const WeaponDefinition* definition = find_weapon_definition(tool_id);
    if (!definition) return 0.0;
    if (tool_id == minigun_tool) return named_quantum(*definition, "MINIGUN_SHOOT_SOUND_LENGTH");
    if (tool_id == machine_gun_tool && deployed)
        return named_quantum(*definition, "MG_DEPLOYED_SHOOT_INTERVAL");
    return definition->use_interval;
}

void FireLoopCadence::open(double loop_quantum) {
    elapsed = 0.0;
    active = true;
    // A quantum of 0 means no boundaries: the loop then ends on the first advance without firing.
    quantum = std::isfinite(loop_quantum) && loop_quantum > 0.0 ? loop_quantum : 0.0;
}

void FireLoopCadence::refresh() {
    // Leaves elapsed and quantum alone, so the boundaries of a running loop do not shift.
    active = true;
}

bool FireLoopCadence::advance(double dt, bool firing) {
    if (!active || !std::isfinite(dt) || dt <= 0.0) return false;
    elapsed += dt;
    if (quantum > 0.0) {
        if (elapsed + boundary_tolerance_seconds < quantum) return false;
        // The next loop has begun.
        elapsed =
            std::fmod(elapsed + boundary_tolerance_seconds, quantum) - boundary_tolerance_seconds;
        // The remainder carries over, so 0.25 s into a 0.1 s quantum leaves 0.05; a boundary met
        // slightly early would give a tiny negative, raised to 0.
        if (elapsed < 0.0) elapsed = 0.0;
    }
    // Firing is looked at only here, so a trigger released and pressed again between boundaries
    // keeps the loop going. True is returned once, as cancel makes later advances return false.
    if (firing) return false;
    cancel();
    return true;
}

void FireLoopCadence::cancel() {
    active = false;
    elapsed = 0.0;
    quantum = 0.0;
}

}  // namespace quarrion::world
