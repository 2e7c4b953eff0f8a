#include <algorithm>

#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

// Columns of the jetpack properties table.
constexpr std::size_t ignition_delay = 0;
constexpr std::size_t fuel_capacity = 1;
constexpr std::size_t ignition_cost = 2;
constexpr std::size_t restart_cooldown = 6;

}  // namespace

void TutorialWorldSession::reset_jetpack_state() {
    jetpack_ = JetpackPredictionState{};
}

void TutorialWorldSession::advance_jetpack_prediction(JetpackPredictionState& state,
                                                      std::uint8_t kind,
                                                      const PlayerInputState& input, double dt,
                                                      bool restart_latch, bool may_refuel) const {
    if (kind < 1 || kind > 4) {
        state = JetpackPredictionState{};
        return;
    }
    const JetpackProperties& properties = retail_jetpack_properties()[kind];
    state.restart_cooldown =
        restart_latch ? properties[restart_cooldown] : std::max(0.0, state.restart_cooldown - dt);
    const bool thrust_input = (kind == 4 ? input.hover : input.jump) != 0;

    bool refuel = true;
    if (thrust_input) {
        state.idle_time = 0.0;
        bool burning = false;
        if (state.flamed_out && state.lockout_ticks > 0) {
            --state.lockout_ticks;
            state.ignited = 0;
            state.thrusting = 1;
            state.grace_ticks = 0;
            state.fuel = 0.0;
            return;
        }
        if (state.flamed_out) {
            state.thrust_time += dt;
            if (state.ignited) {
                burning = true;
            } else {
                state.thrusting = 0;
            }
        } else if (!state.ignited) {
            state.thrusting = 0;
            state.thrust_time += dt;
            const double cost = properties[ignition_cost];
            if (state.thrust_time >= properties[ignition_delay] &&
                state.fuel >= std::max(1.0, cost)) {
                state.fuel -= cost;
                state.ignited = 1;
                state.grace_ticks = 2;
                state.lockout_ticks = 0;
                return;
            }
        } else {
            burning = true;
        }
        if (burning) {
            state.thrust_time += dt;
            state.fuel -= movement_.burn_rates[kind] * dt;
            if (state.grace_ticks > 0) {
                --state.grace_ticks;
                state.thrusting = 0;
            } else {
                state.thrusting = 1;
            }
            if (state.fuel > 0.0) return;
            state.fuel = 0.0;
            state.ignited = 0;
            state.flamed_out = 1;
            state.grace_ticks = 0;
            if (state.thrusting) {
                state.lockout_ticks = 3;
                return;
            }
            state.lockout_ticks = 0;
        }
    } else {
        state.idle_time = (!state.ignited && !state.thrusting) ? state.idle_time + dt : 0.0;
        state.thrust_time = 0.0;
        state.ignited = state.thrusting = state.flamed_out = 0;
        state.grace_ticks = state.lockout_ticks = 0;
    }
    refuel = state.restart_cooldown == 0.0 &&
             (kind == 4 || movement_.refuel_after_idle == 0 ||
              (may_refuel && state.idle_time + 1e-9 >= movement_.idle_time_required));
    if (refuel)
        state.fuel =
            std::min(state.fuel + movement_.refuel_rates[kind] * dt, properties[fuel_capacity]);
}

void TutorialWorldSession::sync_movement_equipment(std::span<const std::uint8_t> tools) {
    const std::uint8_t previous_kind = player_.jetpack_kind;
    player_.jetpack_kind = 0;
    player_.parachute_equipped = 0;
    for (std::uint8_t tool : tools) {
        if (player_.jetpack_kind == 0 && tool >= jetpack_tool_first && tool <= jetpack_tool_last)
            player_.jetpack_kind = static_cast<std::uint8_t>(tool - (jetpack_tool_first - 1));
        if (tool == parachute_tool) player_.parachute_equipped = 1;
    }
    if (player_.jetpack_kind == 0) player_.jetpack_thrust = player_.jetpack_thrust_secondary = 0;
    if (player_.jetpack_kind != previous_kind) {
        player_.jetpack_thrust = player_.jetpack_thrust_secondary = 0;
        reset_jetpack_state();
    }
    if (!player_.parachute_equipped) player_.parachute_open = 0;
}

}  // namespace quarrion::world
