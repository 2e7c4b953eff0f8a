/*
 * Keeps the locally predicted player in agreement with the server. Ticks are recorded as samples
 * in history_, holding the inputs of the step and the state after it; a server position is
 * compared with the sample of the same sequence, and later samples are replayed from it if they
 * differ. Fuel and parachute corrections rewrite the samples first and set force_reconcile_ when
 * they change something the movement step had used, so the next reconcile replays even if the
 * position matches. Sequence markers reject late messages. The remaining methods apply server
 * choices of class, tools and pickups, and run the jetpack's fuel rules.
 */
#include <algorithm>
#include <cmath>

#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"
#include "world/session/world_session_limits.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

// Columns of the jetpack properties table.
constexpr std::size_t ignition_delay = 0;
constexpr std::size_t fuel_capacity = 1;
constexpr std::size_t ignition_cost = 2;
constexpr std::size_t restart_cooldown = 6;

constexpr double kept_error_squared = 0.01;  // within 0.1: the prediction stands
constexpr double snap_error_squared = 16.0;  // beyond 4: no replay, a jump
// Compared with a plain length, unlike the two squared limits above.
constexpr double conceal_reach = 4.0;
constexpr double conceal_seconds = 0.1;
constexpr double fuel_tolerance = 1.0 / 64.0;

// The state bytes from the pickup burden through the parachute bookkeeping.
void copy_state_bytes(PlayerMovementState& to, const PlayerMovementState& from) {
    to.pickup_burden = from.pickup_burden;
    to.jetpack_kind = from.jetpack_kind;
    to.jetpack_thrust = from.jetpack_thrust;
    to.jetpack_thrust_secondary = from.jetpack_thrust_secondary;
    to.parachute_equipped = from.parachute_equipped;
    to.parachute_open = from.parachute_open;
    to.parachute_deployed = from.parachute_deployed;
    to.parachute_used = from.parachute_used;
    to.parachute_ticks = from.parachute_ticks;
}

// The order of the bits is a contract with used_bits_; replay_parachute_prediction also reads bit
// 5 directly as crouch.
PlayerInputState sample_input(const TutorialWorldSession::NetworkPredictionSample& sample) {
    PlayerInputState input;
    input.forward = sample.input_bits[0];
    input.backward = sample.input_bits[1];
    input.left = sample.input_bits[2];
    input.right = sample.input_bits[3];
    input.jump = sample.input_bits[4];
    input.crouch = sample.input_bits[5];
    input.sneak = sample.input_bits[6];
    input.sprint = sample.input_bits[7];
    input.hover = sample.hover;
    input.look = sample.look;
    return input;
}

}  // namespace

// Has to run after the tick's movement step: sample.player is the state the step produced, while
// the bits, look, thrust and parachute_open_before_step are what went into it. Replays rely on
// that split. Recording the newest sequence again overwrites its sample rather than adding a
// second.
void TutorialWorldSession::record_network_prediction(std::int32_t sequence) {
    if (!config_.network_authoritative) return;
    // The slot of the sample this sequence had, or a new one; a slot keeps
    // its collision list's storage from the sample it held before.
    NetworkPredictionSample& sample = !history_.empty() && history_.back().sequence == sequence
                                          ? history_.back()
                                          : history_.push_back_slot();
    // Taken out before the sample is reset, since the reset would otherwise throw away the
    // storage; the assign below then reuses it.
    std::vector<PlayerCollisionBody> bodies = std::move(sample.collision_bodies);
    sample = NetworkPredictionSample{};
    sample.sequence = sequence;
    sample.player = player_;
    sample.input_bits = used_bits_;
    sample.hover = used_hover_;
    sample.look = used_look_;
    sample.jetpack_thrust = player_.jetpack_thrust;
    sample.jetpack_latch = tick_jetpack_latch_;
    sample.parachute_open_before_step = tick_parachute_open_before_;
    sample.parachute_toggle = tick_parachute_toggle_;
    sample.jetpack = jetpack_;
    sample.movement = movement_;
    bodies.assign(collision_bodies_.begin(), collision_bodies_.end());
    sample.collision_bodies = std::move(bodies);
}

// Returns true when the message was handled or is no newer than the last one reconciled, and
// false, with nothing changed, when a vector isn't finite or the sequence has no sample.
bool TutorialWorldSession::reconcile_authoritative(std::int32_t sequence, Vec3 position,
                                                   Vec3 velocity) {
    if (sequence <= reconciled_sequence_) return true;
    if (!all_finite(position) || !all_finite(velocity)) return false;
    const auto found = find_sample(sequence);
    if (found == history_.end()) return false;
    reconciled_sequence_ = sequence;
    const double error = squared_distance(position, found->player.position);
    // Leaves the acknowledged sample at the front as the base for the replay. It stays even when
    // the prediction stands, so fuel or parachute messages for the same sequence can still find
    // it.
    history_.erase_before(found);
    NetworkPredictionSample& base = history_.front();
    // Examples: an error of 0.05 squares to 0.0025 and is kept, 0.5 gives 0.25 and is replayed, 5
    // gives 25 and jumps. A forced reconcile overrides only the first case.
    if (error <= kept_error_squared && !force_reconcile_) return true;
    force_reconcile_ = false;
    base.player.position = position;
    base.player.velocity = velocity;

    if (error > snap_error_squared) {
        // The jump keeps the live view and thrust, so the player's aim doesn't swing back to an
        // old tick. The later samples lead on from the abandoned position and are dropped.
        const Vec3 look = player_.orientation;
        const std::uint8_t thrust = player_.jetpack_thrust;
        player_ = base.player;
        player_.orientation = look;
        player_.jetpack_thrust = thrust;
        presented_position_ = position;
        conceal_timer_ = 0.0;
        history_.clear();
        return true;
    }

    // Position, velocity and the other results of a step are carried from sample to sample. Thrust
    // and parachute values come from the samples instead, because the jetpack and parachute
    // replays have already settled them.
    PlayerMovementState running = base.player;
    for (auto it = std::next(history_.begin()); it != history_.end(); ++it) {
        NetworkPredictionSample& sample = *it;
        running.pickup_burden = sample.player.pickup_burden;
        running.jetpack_kind = sample.player.jetpack_kind;
        running.jetpack_thrust = sample.jetpack_thrust;
        running.jetpack_thrust_secondary = sample.player.jetpack_thrust_secondary;
        running.parachute_equipped = sample.player.parachute_equipped;
        running.parachute_open = sample.parachute_open_before_step;
        running.orientation = sample.look;
        const PlayerInputState input = sample_input(sample);
        // Bodies and movement settings are those recorded for the tick, but map_ is the map as it
        // is now.
        apply_crouch_request(running, input.crouch != 0, map_.get(), sample.collision_bodies,
                             input.hover != 0 && sample.player.jetpack_kind == 4);
        step_player(running, input, map_.get(), config_.tick_step, sample.movement,
                    sample.collision_bodies, config_.movement_factor,
                    bounds_ ? &*bounds_ : nullptr);
        // The step ran with the values from before it; the recorded values from after it are put
        // back so that the stored sample stays complete for a later replay.
        running.orientation = sample.player.orientation;
        running.jetpack_thrust = sample.player.jetpack_thrust;
        running.parachute_open = sample.player.parachute_open;
        running.parachute_deployed = sample.player.parachute_deployed;
        running.parachute_used = sample.player.parachute_used;
        running.parachute_ticks = sample.player.parachute_ticks;
        sample.player = running;
    }
    const Vec3 before = player_.position;
    // Must come before player_ is overwritten, as the callee reads the old position from it. The
    // correction is the shift of the newest position, which can differ from the error measured at
    // the acknowledged tick.
    conceal_authoritative_correction({running.position.x - before.x, running.position.y - before.y,
                                      running.position.z - before.z});
    const PlayerMovementState kept = player_;
    player_ = running;
    // View and state bytes stay those of the live player; only the results of movement are taken
    // from the replay.
    player_.orientation = kept.orientation;
    copy_state_bytes(player_, kept);
    return true;
}

// Gives history_.end() for a sequence that was never recorded or has been erased, so callers must
// test before using the result.
KeptHistory<TutorialWorldSession::NetworkPredictionSample>::iterator
TutorialWorldSession::find_sample(std::int32_t sequence) {
    return std::find_if(history_.begin(), history_.end(),
                        [sequence](const auto& s) { return s.sequence == sequence; });
}

void TutorialWorldSession::note_authoritative_snapshot(std::int32_t sequence, Vec3 position) {
    if (sequence <= snapshot_sequence_ || !all_finite(position)) return;
    snapshot_sequence_ = sequence;
    snapshot_position_ = position;
}

void TutorialWorldSession::conceal_authoritative_correction(Vec3 correction) {
    const double length = std::sqrt(squared_distance(correction, {}));
    // Written as a negated test so that a NaN length also takes the branch without concealment.
    if (!(length <= conceal_reach)) {
        presented_position_ = player_.position;
        conceal_timer_ = 0.0;
        return;
    }
    // In network mode presented_position_ is left where it was and only the timer starts, so the
    // shown position doesn't jump at once.
    if (!config_.network_authoritative) presented_position_ = player_.position;
    conceal_timer_ = conceal_seconds;
}

// A full restart at a given place: if one vector isn't finite nothing changes, otherwise
// prediction, held input and equipment motion all start afresh.
void TutorialWorldSession::apply_authoritative_transform(Vec3 position, Vec3 look_direction,
                                                         Vec3 velocity) {
    if (!all_finite(position) || !all_finite(look_direction) || !all_finite(velocity)) return;
    player_.position = position;
    player_.velocity = velocity;
    player_.orientation = look_direction;
    player_.fall_distance = 0.0;
    player_.landing_recovery = 0.0;
    player_.airborne = player_.in_water = player_.crouched = player_.pickup_burden = 0;
    player_.jetpack_thrust = player_.jetpack_thrust_secondary = 0;
    player_.parachute_open = player_.parachute_deployed = player_.parachute_used = 0;
    player_.parachute_ticks = 0;
    previous_hover_ = previous_jump_ = 0;
    tick_jetpack_latch_ = tick_parachute_open_before_ = tick_parachute_toggle_ = 0;
    reset_jetpack_state();
    jetpack_latch_ = false;
    force_reconcile_ = false;
    disguise_state_ = 0;
    // Cleared with the history, so that numbering from before the move can't make the next message
    // look old.
    fuel_override_sequence_ = movement_state_sequence_ = no_sequence;
    delayed_bits_ = {};
    delayed_look_.reset();
    jump_latch_ = false;
    used_bits_ = {};
    used_hover_ = 0;
    used_look_ = look_direction;
    movement_events_ = {};
    history_.clear();
    snapshot_position_ = presented_position_ = position;
    snapshot_sequence_ = reconciled_sequence_ = no_sequence;
    conceal_timer_ = 0.0;
    yaw_ = yaw_of(look_direction);
    pitch_ = pitch_of(look_direction);
}

// Without a sequence the value goes straight to the live tank. With one it corrects the sample of
// that tick, and the live fuel follows from replaying the ticks after it.
void TutorialWorldSession::apply_server_jetpack_fuel(double fuel,
                                                     std::optional<std::int32_t> sequence) {
    if (!config_.network_authoritative || !alive() || !std::isfinite(fuel)) return;
    fuel = std::max(std::min(fuel, 100.0), 0.0);
    if (!sequence) {
        jetpack_.fuel = fuel;
        return;
    }
    if (*sequence <= fuel_override_sequence_) return;
    fuel_override_sequence_ = *sequence;
    const auto found = find_sample(*sequence);
    // With samples present but not this one, the message is dropped, since there is no tick to
    // replay from.
    if (found == history_.end()) {
        if (history_.empty()) jetpack_.fuel = fuel;
        return;
    }
    if (std::abs(found->jetpack.fuel - fuel) <= fuel_tolerance) return;
    found->jetpack.fuel = fuel;
    replay_jetpack_prediction(*sequence);
}

// Reruns the fuel rules over the samples after the given one, then copies the newest result to the
// live player. If the given sample is itself the newest, the loop does nothing and the copy still
// takes effect.
void TutorialWorldSession::replay_jetpack_prediction(std::int32_t sequence) {
    const auto found = find_sample(sequence);
    if (found == history_.end()) return;
    // Callers change only the jetpack part of the sample, so its player part is brought into line
    // here. Kind 2 mirrors its thrust in the secondary flag.
    found->player.jetpack_thrust = found->jetpack.thrusting;
    found->player.jetpack_thrust_secondary =
        found->player.jetpack_kind == 2 ? found->jetpack.thrusting : 0;
    JetpackPredictionState state = found->jetpack;
    for (auto previous = found, it = std::next(found); it != history_.end(); previous = it++) {
        // Judged from the tick before: refuelling is open to a player on the ground or in water.
        const bool may_refuel = previous->player.airborne ? previous->player.in_water != 0 : true;
        advance_jetpack_prediction(state, it->player.jetpack_kind, sample_input(*it),
                                   config_.tick_step, it->jetpack_latch != 0, may_refuel);
        // Repeats a restock made at this tick, which the recalculation would otherwise lose.
        if (it->fuel_override) state.fuel = 100.0;
        // Thrust feeds the movement step, so a changed value means that the recorded positions
        // were stepped with the wrong one.
        if (it->jetpack_thrust != state.thrusting) force_reconcile_ = true;
        it->jetpack = state;
        it->jetpack_thrust = state.thrusting;
        it->player.jetpack_thrust = state.thrusting;
        it->player.jetpack_thrust_secondary = it->player.jetpack_kind == 2 ? state.thrusting : 0;
    }
    jetpack_ = history_.back().jetpack;
    player_.jetpack_thrust = history_.back().player.jetpack_thrust;
    player_.jetpack_thrust_secondary = history_.back().player.jetpack_thrust_secondary;
}

// Corrects the open flag at one tick and reruns the parachute rules over the later samples.
// Positions aren't stepped again here; a changed flag requests that through force_reconcile_.
void TutorialWorldSession::replay_parachute_prediction(std::int32_t sequence, bool open) {
    const auto found = find_sample(sequence);
    if (found == history_.end()) return;
    PlayerMovementState& base = found->player;
    const std::uint8_t authoritative = open && base.parachute_equipped ? 1 : 0;
    // When both sides agree, the deployment progress and tick count are left running.
    if (authoritative != base.parachute_open) {
        base.parachute_open = authoritative;
        base.parachute_deployed = 0;
        base.parachute_used = authoritative;
        base.parachute_ticks = 0;
    }
    for (auto previous = found, it = std::next(found); it != history_.end(); previous = it++) {
        PlayerMovementState state = previous->player;
        state.jetpack_kind = it->player.jetpack_kind;
        state.parachute_equipped = it->player.parachute_equipped;
        advance_parachute_rules(state, it->parachute_toggle != 0,
                                state.jetpack_kind == 0 && state.parachute_equipped != 0,
                                it->input_bits[5] != 0, map_.get(), config_.tick_step);
        // Compared before settling, because this is the value that the movement step takes as
        // input.
        if (state.parachute_open != it->parachute_open_before_step) force_reconcile_ = true;
        it->parachute_open_before_step = state.parachute_open;
        it->player.parachute_open = state.parachute_open;
        it->player.parachute_deployed = state.parachute_deployed;
        it->player.parachute_used = state.parachute_used;
        it->player.parachute_ticks = state.parachute_ticks;
        settle_parachute_after_move(it->player);
    }
    const PlayerMovementState& newest = history_.back().player;
    // A dead player or one without a parachute is shown closed, whatever the samples say.
    const bool keeps_open = alive() && player_.parachute_equipped != 0;
    player_.parachute_open = keeps_open ? newest.parachute_open : 0;
    player_.parachute_deployed = keeps_open ? newest.parachute_deployed : 0;
    player_.parachute_used = newest.parachute_used;
    player_.parachute_ticks = newest.parachute_ticks;
}

// Bit 2 of flags says the jetpack is in use; bit 0 of state is the parachute and bit 1 the
// disguise. Example: state 3 sets both, state 1 only the parachute. A sequence that isn't newer
// returns early, so it leaves disguise and pickup alone too.
void TutorialWorldSession::apply_server_movement_state(std::uint8_t flags, std::uint8_t state,
                                                       std::uint8_t pickup,
                                                       std::optional<std::int32_t> sequence) {
    if (!config_.network_authoritative) return;
    const bool in_use = (flags & 0x04) != 0 && alive();
    const bool parachute = (state & 0x01) != 0;
    bool set_live = !sequence.has_value();
    if (sequence) {
        if (*sequence <= movement_state_sequence_) return;
        movement_state_sequence_ = *sequence;
        const auto found = find_sample(*sequence);
        if (found != history_.end()) {
            JetpackPredictionState& jetpack = found->jetpack;
            // Rewrites the sample only if the server disagrees about ignition. The two grace ticks
            // match what advance_jetpack_prediction sets when it ignites by itself.
            if (alive() && (jetpack.ignited != 0) != in_use) {
                jetpack.ignited = in_use ? 1 : 0;
                jetpack.thrusting = 0;
                jetpack.grace_ticks = in_use ? 2 : 0;
                jetpack.lockout_ticks = 0;
                jetpack.flamed_out = !in_use && jetpack.fuel <= 0.0 ? 1 : 0;
                replay_jetpack_prediction(*sequence);
            }
            replay_parachute_prediction(*sequence,
                                        alive() && player_.parachute_equipped != 0 && parachute);
        } else {
            // Live state is set directly only when there are no samples that it would contradict.
            set_live = history_.empty();
        }
    }
    if (set_live) {
        if (alive()) {
            const TutorialAction key =
                player_.jetpack_kind == 4 ? TutorialAction::hover : TutorialAction::jump;
            // The server's flag alone isn't enough: the key must still be held and fuel left, or
            // the jetpack would push after the player let go.
            const std::uint8_t thrust =
                in_use && action_held(key) && jetpack_.fuel > 0.0 && !jetpack_.flamed_out ? 1 : 0;
            jetpack_.ignited = jetpack_.thrusting = thrust;
            jetpack_.grace_ticks = 0;
            player_.jetpack_thrust = thrust;
            player_.jetpack_thrust_secondary = player_.jetpack_kind == 2 ? thrust : 0;
            player_.parachute_open = player_.parachute_equipped != 0 && parachute ? 1 : 0;
        } else {
            player_.parachute_open = 0;
        }
    }
    disguise_state_ = (state >> 1) & 0x01;
    const std::optional<std::uint8_t> before = selected_tool_id();
    inventory_.set_carried_pickup(pickup, !(pickup == 16 && suppress_intel_selection));
    // Taking or losing a pickup can change the selected tool, and a held secondary action must not
    // pass to the new one.
    if (selected_tool_id() != before) {
        secondary_held_ = false;
        reset_tool_transition_state();
    }
    // This method only clears the burden; setting it is left to apply_server_pickup_burden.
    if (pickup == 255) player_.pickup_burden = 0;
}

void TutorialWorldSession::apply_server_pickup_burden(bool burdened) {
    if (config_.network_authoritative) player_.pickup_burden = burdened ? 1 : 0;
}

// True doesn't mean that the tool was switched: an ordinary tool doesn't displace one the player
// has already selected. Only the bomb, diamond and intel do. False means the tool isn't in the
// toolbar, selecting it failed, or the session isn't network authoritative.
bool TutorialWorldSession::apply_server_tool(std::uint8_t tool) {
    if (!config_.network_authoritative) return false;
    const std::optional<std::uint8_t> selected = active_toolbar().selected_tool_id();
    if (selected == tool) return true;
    const auto slots = inventory_.toolbar().slots();
    if (std::none_of(slots.begin(), slots.end(),
                     [tool](const InventorySlot& slot) { return slot.tool_id == tool; }))
        return false;
    const bool carried_objective =
        tool == tool_id::bomb || tool == tool_id::diamond || tool == tool_id::intel;
    if (!carried_objective && selected) return true;
    secondary_held_ = false;
    if (!inventory_.select_tool(tool, InventorySelectionOrigin::game)) return false;
    reset_tool_transition_state();
    weapon_actions_.clear();
    return true;
}

void TutorialWorldSession::apply_server_class(std::uint8_t class_id, double movement_speed_scale) {
    config_.class_id = class_id;
    // A zero, negative or non-finite scale leaves the earlier one in force.
    if (std::isfinite(movement_speed_scale) && movement_speed_scale > 0.0)
        config_.movement_speed_scale = movement_speed_scale;
    movement_ =
        movement_config_for_class(class_id, config_.movement_speed_scale, config_.movement_flag);
    // movement_ has just been rebuilt, so the flight profile has to be applied again after it.
    // Recorded samples hold their own copy and replay with the old settings.
    apply_flight_profile(movement_, config_.flight_profile);
}

bool TutorialWorldSession::apply_server_selection(std::uint8_t class_id,
                                                  std::span<const std::uint8_t> tools,
                                                  std::span<const std::string> prefab_names,
                                                  std::span<const std::uint8_t> ugc_items,
                                                  std::optional<std::uint8_t> tool) {
    if (!config_.network_authoritative) return false;
    // Comes first so that a refused selection leaves the configuration and equipment as they were.
    if (!inventory_.spawn_with_selection(class_id, tools, prefab_names, ugc_items)) return false;
    config_.class_id = class_id;
    config_.tool_ids.assign(tools.begin(), tools.end());
    config_.prefab_names.assign(prefab_names.begin(), prefab_names.end());
    config_.ugc_items.assign(ugc_items.begin(), ugc_items.end());
    sync_movement_equipment(tools);
    blocks_remaining_ = inventory_.blocks();
    if (tool) inventory_.select_tool(*tool, InventorySelectionOrigin::game);
    reset_tool_transition_state();
    weapon_actions_.clear();
    return true;
}

void TutorialWorldSession::restock_jetpack_fuel() {
    jetpack_.fuel = 100.0;
    if (history_.empty()) return;
    history_.back().jetpack.fuel = 100.0;
    // The flag makes a replay set 100 again at this tick, and the sequence marker rejects server
    // fuel values for ticks up to it.
    history_.back().fuel_override = true;
    fuel_override_sequence_ = history_.back().sequence;
}

void TutorialWorldSession::set_player_collision_bodies(
    std::span<const PlayerCollisionBody> bodies) {
    collision_bodies_.assign(bodies.begin(), bodies.end());
}

void TutorialWorldSession::set_server_movement_bounds(PlayerMovementBounds bounds) {
    // Bounds are tried on a copy of the player and adopted only if the check succeeds; the player
    // isn't moved here, and earlier bounds remain otherwise.
    PlayerMovementState probe = player_;
    if (constrain_player_to_bounds(probe, bounds)) bounds_ = bounds;
}

void TutorialWorldSession::reset_jetpack_state() {
    jetpack_ = JetpackPredictionState{};
}

// Runs one tick of ignition, burning, flame-out and refuelling on the state passed in, so a replay
// can use it without touching the live jetpack. Returning early skips refuelling for that tick.
void TutorialWorldSession::advance_jetpack_prediction(JetpackPredictionState& state,
                                                      std::uint8_t kind,
                                                      const PlayerInputState& input, double dt,
                                                      bool restart_latch, bool may_refuel) const {
    if (kind < 1 || kind > 4) {
        state = JetpackPredictionState{};
        return;
    }
    const JetpackProperties& properties = retail_jetpack_properties()[kind];
    // The max ends the countdown at exactly 0.0, which the equality test before refuelling depends
    // on.
    state.restart_cooldown =
        restart_latch ? properties[restart_cooldown] : std::max(0.0, state.restart_cooldown - dt);
    const bool thrust_input = (kind == 4 ? input.hover : input.jump) != 0;

    bool refuel = true;
    if (thrust_input) {
        state.idle_time = 0.0;
        bool burning = false;
        // Thrust outlasts the fuel: the tick that empties the tank sets 3, then three held ticks
        // count 2, 1, 0 with thrust still on, and the next one turns it off.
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
            // At least 1.0 fuel is required even for a cheaper ignition: with a cost of 0.5, a
            // tank at 0.8 doesn't light. Lighting on tick n gives no thrust until n + 3, because
            // two grace ticks burn fuel first.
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
            // Running dry during grace gives no lockout, as no thrust had begun, and goes on to
            // the refuel test.
            state.lockout_ticks = 0;
        }
    } else {
        // Reads the burn flags before they are cleared below, so the first released tick after a
        // burn sets the idle time to zero and counting starts on the next.
        state.idle_time = (!state.ignited && !state.thrusting) ? state.idle_time + dt : 0.0;
        state.thrust_time = 0.0;
        state.ignited = state.thrusting = state.flamed_out = 0;
        state.grace_ticks = state.lockout_ticks = 0;
    }
    // The 1e-9 absorbs rounding in the summed ticks: ten additions of 0.1 fall just short of 1.0.
    // Kind 4 needs only the cooldown to be over.
    refuel = state.restart_cooldown == 0.0 &&
             (kind == 4 || movement_.refuel_after_idle == 0 ||
              (may_refuel && state.idle_time + 1e-9 >= movement_.idle_time_required));
    if (refuel)
        state.fuel =
            std::min(state.fuel + movement_.refuel_rates[kind] * dt, properties[fuel_capacity]);
}

// The first jetpack in the list decides the kind, counted from 1 so that 0 can mean none; later
// jetpacks are ignored.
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
    // Fuel and timers belong to the old kind, so a change discards them along with the markers
    // that would reject messages about the new one.
    if (player_.jetpack_kind != previous_kind) {
        force_reconcile_ = false;
        player_.jetpack_thrust = player_.jetpack_thrust_secondary = 0;
        reset_jetpack_state();
        fuel_override_sequence_ = movement_state_sequence_ = no_sequence;
    }
    if (!player_.parachute_equipped) player_.parachute_open = 0;
}

}  // namespace quarrion::world
