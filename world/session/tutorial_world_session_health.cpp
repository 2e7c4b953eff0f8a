/*
 * Changes the player's health and settles what follows from it. Local damage only flags a death,
 * which update_entities later passes to handle_player_death, while set_server_health takes the
 * server's value and does its own clean-up on the spot. Changes are announced as health events
 * carrying the new value.
 */
#include <algorithm>
#include <cmath>

#include "world/map/vxl_map.h"
#include "world/motion/retail_blast.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

constexpr double full_health = 100.0;
constexpr double objective_pickup_cooldown = 2.5;
constexpr std::uint8_t health_event = 8;
constexpr std::uint8_t face_top = 4;

}  // namespace

void TutorialWorldSession::queue_health_event() {
    entity_events_.push_back({health_event, 0, 0, player_.position, health_, 0});
}

// Returns the health really gained: 25 given at 90 yields 10. Zero, negative or NaN amounts, and
// full health, change nothing and queue no event.
double TutorialWorldSession::heal(double amount) {
    if (!(amount > 0.0) || health_ >= full_health) return 0.0;
    const double before = health_;
    health_ = std::min(health_ + amount, full_health);
    queue_health_event();
    return health_ - before;
}

double TutorialWorldSession::apply_damage(double amount, std::uint8_t /*damage_kind*/) {
    if (!(amount > 0.0) || !alive()) return 0.0;
    const double before = health_;
    health_ = std::max(health_ - amount, 0.0);
    queue_health_event();
    // Deferred so that entities are not spawned while update_entities is partway through stepping
    // one, as with block fire damage.
    if (health_ <= 0.0) death_pending_ = true;
    return before - health_;
}

// A non-finite value is ignored, and a negative one becomes 0.
void TutorialWorldSession::set_server_health(double health) {
    if (!std::isfinite(health)) return;
    if (health < health_) jetpack_latch_ = true;
    const bool was_alive = alive();
    health_ = std::max(health, 0.0);
    if (was_alive && !alive()) {
        clear_held_input();
        player_.jetpack_thrust_secondary = 0;
        inventory_.runtime().cancel_interaction();
        // Fuel is carried across the reset, which would otherwise decide its value.
        const double fuel = jetpack_.fuel;
        reset_jetpack_state();
        jetpack_.fuel = fuel;
        player_.parachute_open = player_.parachute_deployed = 0;
        player_.parachute_used = 0;
        player_.parachute_ticks = 0;
        previous_hover_ = previous_jump_ = 0;
        inventory_.runtime().on_unset();
        death_pending_ = false;
        disguise_state_ = 0;
    } else if (!was_alive && alive()) {
        death_pending_ = false;
        movement_events_ = {};
    }
    // Input recorded before dying or reviving must not be replayed in the new state, so both
    // transitions drop it.
    if (was_alive != alive()) {
        delayed_bits_ = {};
        delayed_look_.reset();
        used_bits_ = {};
        used_hover_ = 0;
        used_look_ = {};
    }
    queue_health_event();
}

void TutorialWorldSession::handle_player_death() {
    player_.parachute_open = 0;
    death_pending_ = false;
    previous_hover_ = previous_jump_ = 0;
    player_.parachute_used = 0;
    player_.parachute_ticks = 0;
    clear_held_input();
    inventory_.runtime().cancel_interaction();
    inventory_.runtime().on_unset();
    // The objective is put back into the world where the player died, with a cooldown before it
    // can be picked up.
    if (carried_kind_ != 0) {
        spawn_entity(carried_kind_, player_.position, 0, face_top);
        carried_kind_ = 0;
        player_.pickup_burden = 0;
        pickup_cooldown_ = objective_pickup_cooldown;
    }
    spawn_entity(entity_kind::grave, player_.position, 0, face_top);
}

// Adds the blast impulse to the velocity and returns it. An empty result means the velocity was
// left alone.
std::optional<Vec3> TutorialWorldSession::apply_blast_push(std::uint8_t damage_kind, Vec3 origin) {
    if (!alive() || !map_) return std::nullopt;
    const std::optional<RetailBlastSpec> blast = retail_blast_for_damage_type(damage_kind);
    if (!blast) return std::nullopt;
    const std::optional<Vec3> impulse =
        retail_blast_impulse(*map_, origin, player_.position, player_.crouched != 0, *blast);
    if (!impulse) return std::nullopt;
    player_.velocity = {player_.velocity.x + impulse->x, player_.velocity.y + impulse->y,
                        player_.velocity.z + impulse->z};
    return impulse;
}

}  // namespace quarrion::world
