/*
 * Turns button state and elapsed time into a queue of weapon actions for one selected tool. The
 * setters latch button edges between ticks; tick runs down the shared timers (cooldown, bloom,
 * reload), hands control to one branch chosen by the tool's category, then clears the edges. The
 * branches carry out no effects themselves: they adjust the selected ammunition and call emit, and
 * the actions wait until take_actions collects them. Definition and ammunition are kept as plain
 * pointers, so both must stay alive while they are selected. A null ammunition pointer means that
 * shots and throws are not counted.
 */
#include "world/gameplay/weapon_runtime.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "world/gameplay/gameplay_limits.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {

constexpr double timer_epsilon = 1e-9;

// Categories that shoot through fire_firearm. Grenades and thrown tools are left out because they
// launch on release, after a cook or a charge.
bool is_firearm(std::uint8_t category) {
    switch (category) {
        case weapon_category::semi_automatic:
        case weapon_category::automatic:
        case weapon_category::assault_rifle:
        case weapon_category::minigun:
        case weapon_category::shotgun:
        case weapon_category::automatic_shotgun:
        case weapon_category::machine_gun:
        case weapon_category::launcher:
            return true;
        default:
            return false;
    }
}

// Categories that keep firing while the trigger stays down. The other firearms (semi-automatic,
// shotgun, launcher) need a new press for each shot.
bool fires_while_held(std::uint8_t category) {
    return category == weapon_category::automatic || category == weapon_category::assault_rifle ||
           category == weapon_category::minigun || category == weapon_category::automatic_shotgun ||
           category == weapon_category::machine_gun;
}

}  // namespace

// Only sets the flag; no rounds move here. The caller has to run the reload time and then move the
// rounds, as request_reload and finish_reload do between them. A running reload is reported before
// the clip is looked at, so a repeated request never restarts it.
std::uint8_t begin_ammo_reload(WeaponAmmo& ammo) {
    if (ammo.reloading != 0) return reload_result::already_reloading;
    if (ammo.clip_size == 0 || ammo.clip >= ammo.clip_size || ammo.reserve == 0)
        return reload_result::nothing_to_reload;
    ammo.reloading = 1;
    return reload_result::started;
}

// A zero seed is replaced because xorshift maps zero to zero: the generator would stay there and
// next_seed would return 1 every time.
WeaponRuntime::WeaponRuntime(std::uint32_t seed) : rng_(seed == 0 ? 0x9E3779B9u : seed) {}

bool WeaponRuntime::can_use_while_sprinting(const WeaponDefinition& definition, bool flag) {
    // The namespace qualifier matters: without it the name would resolve to this member, which
    // would call itself without end.
    return world::can_use_while_sprinting(definition, flag);
}

// Selecting the current definition again swaps the ammunition pointer and leaves cooldown, bloom
// and a running reload alone, so it cannot be used to skip a wait. A different definition starts
// from a clean state. The held button levels survive the change while the edges do not: an
// automatic weapon goes on firing under a held trigger, a semi-automatic one waits for a new
// press.
void WeaponRuntime::select(const WeaponDefinition* definition, WeaponAmmo* ammo) {
    if (definition == definition_) {
        ammo_ = ammo;
        return;
    }
    // Must run before ammo_ is replaced, since it clears the reloading flag on the ammunition of
    // the tool being put away.
    abort_reload();
    cancel_interaction();
    definition_ = definition;
    ammo_ = ammo;
    cooldown_ = 0.0;
    bloom_ = 0.0;
    spin_ = 0.0;
    spin_phase_ = 0.0;
    burst_shots_ = 0;
    dry_fired_ = false;
    primary_pressed_ = secondary_pressed_ = custom_pressed_ = secondary_released_ = false;
}

void WeaponRuntime::set_primary(bool pressed) {
    // The edge is latched apart from the level, so a press and release that both fall between two
    // ticks still count as one press.
    if (pressed && !primary_) primary_pressed_ = true;
    primary_ = pressed;
}

void WeaponRuntime::set_secondary(bool pressed) {
    if (pressed && !secondary_) secondary_pressed_ = true;
    // The release is latched too: letting go and pressing again between two ticks still ends a
    // block line, although the level looks unchanged.
    if (!pressed && secondary_) secondary_released_ = true;
    secondary_ = pressed;
}

void WeaponRuntime::set_custom(bool pressed) {
    if (pressed && !custom_) custom_pressed_ = true;
    custom_ = pressed;
}

std::uint8_t WeaponRuntime::next_seed() {
    // xorshift32; the seed byte is never 0, which the server reads as "no seed".
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The remainder is 0 to 254 and the added 1 shifts it to 1 to 255; a state of 510, for
    // example, leaves 0 and gives 1.
    return static_cast<std::uint8_t>(rng_ % 255u + 1u);
}

// Queues one action stamped with the tool, a fresh seed and the spread of this moment. Callers
// must therefore emit before they change anything current_accuracy reads. Every kind of action
// consumes a seed, so the seed sequence depends on all actions, not on shots alone.
void WeaponRuntime::emit(WeaponActionKind kind, std::uint8_t argument, double value) {
    WeaponAction action;
    action.kind = kind;
    action.tool = definition_ != nullptr ? definition_->id : 0;
    action.seed = next_seed();
    action.pellets = definition_ != nullptr ? definition_->pellets : 1;
    action.argument = argument;
    action.value = value;
    if (kind == WeaponActionKind::ugc_place) action.flag = placement_variant_flag_;
    // Carries the exact bit pattern of the double, not a rounded number; a reader has to cast the
    // bits back.
    action.spread = std::bit_cast<std::uint64_t>(current_accuracy());
    actions_.push_back(action);
}

// Swapping leaves the queue empty, so each action is handed out once, in the order it was emitted.
std::vector<WeaponAction> WeaponRuntime::take_actions() {
    std::vector<WeaponAction> taken;
    taken.swap(actions_);
    return taken;
}

// The fallback also applies to a row that lists the name but carries no value for it.
double WeaponRuntime::constant_or(const char* name, double fallback) const {
    if (definition_ == nullptr) return fallback;
    const auto constant = find_retail_weapon_constant(*definition_, name);
    return constant && constant->has_value ? constant->value : fallback;
}

// Reads definition_ without a null check, so it may be called only with a tool selected;
// fire_firearm runs under that check in tick.
double WeaponRuntime::shot_interval() const {
    if (definition_->category == weapon_category::machine_gun && context_.machine_gun_deployed)
        return constant_or("MG_DEPLOYED_SHOOT_INTERVAL", definition_->use_interval);
    return definition_->use_interval;
}

// The first matching rule wins: an undeployed machine gun has its own fixed spread and ignores
// bloom, then comes the bloom range, then the fixed hitscan spread or the base accuracy.
double WeaponRuntime::current_accuracy() const {
    if (definition_ == nullptr) return 0.0;
    const WeaponDefinition& d = *definition_;
    if (d.category == weapon_category::machine_gun && !context_.machine_gun_deployed)
        return constant_or("MG_UNDEPLOYED_ACCURACY", d.accuracy);
    if (d.has_bloom && d.spread_min_bloom && d.spread_max_bloom) {
        const double low = d.bloom_min.value_or(0.0);
        const double high = d.bloom_max.value_or(1.0);
        // Bloom is mapped to 0 to 1 and blends the two spreads. With bloom limits 0 and 1, bloom
        // 0.25 and spreads 0.02 and 0.06 the result is 0.03. An empty or reversed bloom range
        // gives the minimum spread instead of dividing by zero.
        const double t = high > low ? std::clamp((bloom_ - low) / (high - low), 0.0, 1.0) : 0.0;
        return *d.spread_min_bloom + (*d.spread_max_bloom - *d.spread_min_bloom) * t;
    }
    return d.hitscan_spread.value_or(d.accuracy);
}

double WeaponRuntime::crosshair_radius_pixels(double viewport_height, double base_pixels,
                                              bool zoomed) const {
    // An unusable viewport gives 0, below the usual minimum radius, while a bad base size merely
    // counts as 0 and leaves the spread part in place.
    if (!std::isfinite(viewport_height) || viewport_height <= 0.0) return 0.0;
    if (!std::isfinite(base_pixels) || base_pixels < 0.0) base_pixels = 0.0;
    const double scale = viewport_height / gameplay_limits::crosshair_reference_height;
    double radius = (base_pixels * gameplay_limits::crosshair_base_share +
                     current_accuracy() * gameplay_limits::crosshair_pixels_per_spread) *
                    scale;
    if (zoomed) radius *= gameplay_limits::crosshair_zoomed_factor;
    // The minimum is applied last, so neither a small viewport nor the zoom factor can shrink the
    // radius below it.
    return std::max(radius, gameplay_limits::crosshair_minimum_pixels);
}

// View offset while the block sucker runs. During spin-up (state 1) the amplitude climbs from 0 to
// the peak in the first half and sinks to the hold value in the second; three quarters of the way
// through it lies midway between the two. In state 2 it stays at the hold value.
Vec3 WeaponRuntime::block_sucker_shake() const {
    if (sucker_state_ == 0) return {};
    const double t = interaction_elapsed_;
    double amplitude = gameplay_limits::block_sucker_shake_hold;
    if (sucker_state_ == 1) {
        const double half = gameplay_limits::block_sucker_spin_up_seconds * 0.5;
        amplitude = t <= 0.0   ? 0.0
                    : t < half ? t / half * gameplay_limits::block_sucker_shake_peak
                               : gameplay_limits::block_sucker_shake_peak -
                                     (gameplay_limits::block_sucker_shake_peak -
                                      gameplay_limits::block_sucker_shake_hold) *
                                         std::min(1.0, (t - half) / half);
    }
    if (t <= 0.0) return {};
    // The two axes swing at different rates, 20 and 27.5 radians per second, so the view wanders
    // instead of moving along one diagonal line.
    return {amplitude * std::sin(20.0 * t), amplitude * std::sin(27.5 * t), 0.0};
}

double WeaponRuntime::interaction_elapsed() const {
    // Returns -1 for no interaction because 0 is a real reading: an interaction that has just
    // begun.
    return interaction_ == Interaction::none ? -1.0 : interaction_elapsed_;
}

// Reports the lock but does not enforce it: select does not ask, so the caller has to check before
// changing tools. A throw charge or a block line does not lock.
bool WeaponRuntime::switch_locked() const {
    return interaction_ == Interaction::cook || interaction_ == Interaction::block_sucker;
}

// Ends the interaction without emitting an action. A cancelled cook or charge costs no round,
// because the clip is reduced only at launch. The held levels stay, so a block sucker whose
// trigger is still down spins up afresh, while a grenade needs a new press.
void WeaponRuntime::cancel_interaction() {
    interaction_ = Interaction::none;
    interaction_elapsed_ = 0.0;
    sucker_state_ = 0;
    sucker_stage_ = 0;
    sucker_stage_elapsed_ = 0.0;
    primary_pressed_ = secondary_pressed_ = custom_pressed_ = secondary_released_ = false;
}

// Unlike select, this also drops the held button levels, so a trigger still down counts as a new
// press the next time it is reported. Definition and ammunition stay set; selecting the same tool
// again takes the short path in select and finds the timers already at zero.
void WeaponRuntime::on_unset() {
    cancel_interaction();
    abort_reload();
    primary_ = secondary_ = custom_ = false;
    cooldown_ = 0.0;
    bloom_ = 0.0;
    spin_ = 0.0;
    spin_phase_ = 0.0;
    burst_shots_ = 0;
    dry_fired_ = false;
}

// Moves no rounds and emits no reload_end; whoever follows the actions sees only the reload_start.
void WeaponRuntime::abort_reload() {
    if (ammo_ != nullptr) ammo_->reloading = 0;
    reload_remaining_ = 0.0;
}

void WeaponRuntime::finish_reload() {
    reload_remaining_ = 0.0;
    if (ammo_ == nullptr) return;
    // The comparison keeps the unsigned difference from wrapping when the clip holds more than its
    // size. With size 30, clip 12 and reserve 10, 18 rounds are missing but 10 move, leaving clip
    // 22 and reserve 0.
    const std::uint16_t missing =
        ammo_->clip_size > ammo_->clip ? ammo_->clip_size - ammo_->clip : 0;
    const std::uint16_t moved = std::min(missing, ammo_->reserve);
    ammo_->clip = static_cast<std::uint16_t>(ammo_->clip + moved);
    ammo_->reserve = static_cast<std::uint16_t>(ammo_->reserve - moved);
    ammo_->reloading = 0;
    emit(WeaponActionKind::reload_end, 0, 0.0);
}

std::uint8_t WeaponRuntime::request_reload() {
    if (definition_ == nullptr) return reload_result::no_tool;
    if (reload_remaining_ > 0.0) return reload_result::already_reloading;
    // A reload time of zero or less has to be turned away before the flag is set: tick finishes a
    // reload only while time remains, so the flag would otherwise stay on.
    if (ammo_ == nullptr || !definition_->uses_ammunition || definition_->reload_time <= 0.0)
        return reload_result::nothing_to_reload;
    const std::uint8_t code = begin_ammo_reload(*ammo_);
    if (code != reload_result::started) return code;
    // A throw or charge under way ends here, so nothing leaves the weapon
    // while it reloads; a spinning barrel winds down by itself.
    cancel_interaction();
    reload_remaining_ = definition_->reload_time;
    // The burst count starts over, so the first burst after the reload has its full length.
    burst_shots_ = 0;
    emit(WeaponActionKind::reload_start, 0, definition_->reload_time);
    return reload_result::started;
}

bool WeaponRuntime::start_reload_if_possible() {
    return request_reload() == reload_result::started;
}

// Shared by all firearms; the caller has already settled trigger and sprint rules in `wants`. An
// empty clip first tries to reload, and only if that fails gives a dry fire.
void WeaponRuntime::fire_firearm(bool wants) {
    const WeaponDefinition& d = *definition_;
    if (!wants || cooldown_ > 0.0 || reload_remaining_ > 0.0) return;
    if (ammo_ != nullptr && ammo_->clip == 0) {
        if (start_reload_if_possible()) return;
        // One dry fire per trigger pull: the flag holds until tick sees the trigger up, so a held
        // automatic weapon does not repeat it.
        if (!dry_fired_) {
            emit(WeaponActionKind::dry_fire, 0, 0.0);
            dry_fired_ = true;
            cooldown_ = d.use_interval;
        }
        return;
    }
    if (ammo_ != nullptr) ammo_->clip = static_cast<std::uint16_t>(ammo_->clip - 1);
    if (d.category == weapon_category::launcher)
        emit(WeaponActionKind::launch, 0, d.projectile_speed);
    else
        emit(WeaponActionKind::shot, 0, 0.0);
    cooldown_ = shot_interval();
    // Raised after the emit, so a shot carries the spread from before its own bloom and the next
    // one pays for it.
    if (d.has_bloom)
        bloom_ = std::min(bloom_ + d.bloom_per_shot.value_or(0.0), d.bloom_max.value_or(1.0));
    if (d.category == weapon_category::assault_rifle) {
        // The lower bound of 1 keeps a zero or negative constant from reaching the unsigned
        // conversion.
        const auto shots = static_cast<std::uint32_t>(
            std::max(1.0, constant_or("BURST_SHOTS", gameplay_limits::burst_shots)));
        if (++burst_shots_ >= shots) {
            burst_shots_ = 0;
            // The larger of the two waits applies, so a short pause never speeds up the weapon.
            // With 3 shots per burst, the first two are followed by the normal interval and the
            // third by the pause.
            cooldown_ = std::max(cooldown_,
                                 constant_or("BURST_PAUSE", gameplay_limits::burst_pause_seconds));
        }
    }
}

// spin_ runs from 0 to 1 and shots need the full 1. With a spin-up time of 0.5 s and ticks of
// 0.125 s it gains 0.25 a tick and fires on the fourth. Reloading or a sprint block winds the
// barrel down, so it must spin up again afterwards. A time of zero or less switches at once.
void WeaponRuntime::tick_minigun(double dt, bool blocked) {
    const double up = constant_or("MINIGUN_SPIN_UP_TIME", gameplay_limits::minigun_spin_up_seconds);
    const double down =
        constant_or("MINIGUN_SPIN_DOWN_TIME", gameplay_limits::minigun_spin_down_seconds);
    const bool spinning = primary_ && !blocked && reload_remaining_ <= 0.0;
    if (spinning)
        spin_ = up > 0.0 ? std::min(1.0, spin_ + dt / up) : 1.0;
    else
        spin_ = down > 0.0 ? std::max(0.0, spin_ - dt / down) : 0.0;
    // The phase counts turns and keeps only the fraction; it follows spin_, so the barrel slows
    // gradually after the trigger is released.
    spin_phase_ =
        std::fmod(spin_phase_ + spin_ * gameplay_limits::minigun_rotations_per_second * dt, 1.0);
    fire_firearm(spinning && spin_ >= 1.0);
}

// A press starts the cook, and release or the end of the fuse launches. The sprint block is tested
// only at the start, so a grenade already cooking goes on. A quick tap still throws: it starts
// here and launches on the next tick.
void WeaponRuntime::tick_grenade(double dt, bool blocked) {
    const WeaponDefinition& d = *definition_;
    const double fuse = d.fuse_override.value_or(d.fuse);
    if (interaction_ == Interaction::cook) {
        interaction_elapsed_ += dt;
        if (!primary_ || interaction_elapsed_ + timer_epsilon >= fuse) {
            if (ammo_ != nullptr && ammo_->clip > 0)
                ammo_->clip = static_cast<std::uint16_t>(ammo_->clip - 1);
            const double left = fuse - interaction_elapsed_;
            // The action carries the fuse that is left: 4 s held for 1.5 s gives 2.5, and a
            // grenade held to the end gives 0.
            emit(WeaponActionKind::launch, 0, left < timer_epsilon ? 0.0 : left);
            interaction_ = Interaction::none;
            interaction_elapsed_ = 0.0;
            cooldown_ = d.use_interval;
        }
        return;
    }
    // Needs a fresh press rather than the held level, so a trigger still down after the fuse ran
    // out does not begin another cook.
    if (!primary_pressed_ || blocked || cooldown_ > 0.0) return;
    if (ammo_ != nullptr && ammo_->clip == 0) {
        if (!dry_fired_) emit(WeaponActionKind::dry_fire, 0, 0.0);
        dry_fired_ = true;
        return;
    }
    interaction_ = Interaction::cook;
    interaction_elapsed_ = 0.0;
    emit(WeaponActionKind::grenade_cook, 0, fuse);
}

// Like the grenade, but the launch value is a charge from 0 to 1 and waiting never launches by
// itself. With a full time of 2 s, letting go after 0.5 s gives 0.25, and anything past 2 s stays
// at 1.
void WeaponRuntime::tick_thrown(double dt, bool blocked) {
    const WeaponDefinition& d = *definition_;
    if (interaction_ == Interaction::charge) {
        interaction_elapsed_ += dt;
        if (!primary_) {
            const double full =
                constant_or("THROW_CHARGE_TIME", gameplay_limits::throw_charge_seconds);
            const double charge = full > 0.0 ? std::min(1.0, interaction_elapsed_ / full) : 1.0;
            if (ammo_ != nullptr && ammo_->clip > 0)
                ammo_->clip = static_cast<std::uint16_t>(ammo_->clip - 1);
            emit(WeaponActionKind::launch, 0, charge);
            interaction_ = Interaction::none;
            interaction_elapsed_ = 0.0;
            cooldown_ = d.use_interval;
        }
        return;
    }
    if (!primary_pressed_ || blocked || cooldown_ > 0.0) return;
    if (ammo_ != nullptr && ammo_->clip == 0) {
        if (!dry_fired_) emit(WeaponActionKind::dry_fire, 0, 0.0);
        dry_fired_ = true;
        return;
    }
    interaction_ = Interaction::charge;
    interaction_elapsed_ = 0.0;
}

// Works on the held level through three states: 0 idle, 1 spinning up, 2 charging in stages. A
// sprint block counts as letting go. Stopping during spin-up emits nothing; stopping while
// charging emits a release with the stage reached.
void WeaponRuntime::tick_block_sucker(double dt, bool blocked) {
    if (!primary_ || blocked) {
        if (sucker_state_ == 2)
            emit(WeaponActionKind::block_sucker_release, 0, static_cast<double>(sucker_stage_));
        if (sucker_state_ != 0) {
            sucker_state_ = 0;
            sucker_stage_ = 0;
            interaction_ = Interaction::none;
            interaction_elapsed_ = 0.0;
        }
        return;
    }
    if (sucker_state_ == 0) {
        sucker_state_ = 1;
        interaction_ = Interaction::block_sucker;
        interaction_elapsed_ = 0.0;
        sucker_stage_elapsed_ = 0.0;
        return;
    }
    interaction_elapsed_ += dt;
    // This clock restarts at each stage, while interaction_elapsed_ keeps running through all of
    // them and drives the shake.
    sucker_stage_elapsed_ += dt;
    const double spin_up =
        constant_or("BLOCK_SUCKER_SPIN_UP_TIME", gameplay_limits::block_sucker_spin_up_seconds);
    const double stage_time =
        constant_or("BLOCK_SUCKER_STAGE_TIME", gameplay_limits::block_sucker_stage_seconds);
    if (sucker_state_ == 1 && sucker_stage_elapsed_ + timer_epsilon >= spin_up) {
        sucker_state_ = 2;
        sucker_stage_ = 0;
        sucker_stage_elapsed_ = 0.0;
        emit(WeaponActionKind::block_sucker_charge, 0, 0.0);
    } else if (sucker_state_ == 2 && sucker_stage_ < gameplay_limits::block_sucker_last_stage &&
               sucker_stage_elapsed_ + timer_epsilon >= stage_time) {
        ++sucker_stage_;
        sucker_stage_elapsed_ = 0.0;
        emit(WeaponActionKind::block_sucker_charge, 0, static_cast<double>(sucker_stage_));
    }
}

// Colour picking comes first and ignores sprint and cooldown. A block line then takes precedence:
// while one is open, the primary trigger places nothing.
void WeaponRuntime::tick_block(bool blocked) {
    const WeaponDefinition& d = *definition_;
    if (custom_pressed_) emit(WeaponActionKind::pick_color, 0, 0.0);
    if (secondary_pressed_ && interaction_ == Interaction::none && !blocked) {
        interaction_ = Interaction::block_line;
        interaction_elapsed_ = 0.0;
        emit(WeaponActionKind::block_line_start, 0, 0.0);
    }
    if (interaction_ == Interaction::block_line) {
        // A quick tap of the secondary button opens and closes the line within one call, emitting
        // both actions. If sprinting blocks the tool at release, the line ends without a
        // block_line action and without cooldown.
        if (secondary_released_ || !secondary_) {
            interaction_ = Interaction::none;
            interaction_elapsed_ = 0.0;
            if (!blocked) {
                emit(WeaponActionKind::block_line, 0, 0.0);
                cooldown_ = d.use_interval;
            }
        }
        return;
    }
    if ((primary_ || primary_pressed_) && !blocked && cooldown_ <= 0.0) {
        emit(WeaponActionKind::single_block, 0, 0.0);
        cooldown_ = d.use_interval;
    }
}

// Timers run before the category branch, so a cooldown or reload that ends in this tick lets the
// weapon fire in the same tick. A time step that is negative or not finite counts as 0, and the
// button edges are still handled.
void WeaponRuntime::tick(double dt) {
    if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
    // Timers end within a nanosecond of zero, so an interval that is a whole
    // number of ticks keeps its cadence despite rounding.
    cooldown_ -= dt;
    if (cooldown_ < timer_epsilon) cooldown_ = 0.0;
    // Cook, charge and block sucker add dt in their own functions and would be counted twice here.
    if (interaction_ != Interaction::none && interaction_ != Interaction::cook &&
        interaction_ != Interaction::charge && interaction_ != Interaction::block_sucker)
        interaction_elapsed_ += dt;
    // Decays to the row's minimum rather than to zero: bloom 0.5 with a decay of 2 per second
    // falls to 0.3 after 0.1 s.
    if (definition_ != nullptr && definition_->has_bloom)
        bloom_ = std::max(definition_->bloom_min.value_or(0.0),
                          bloom_ - definition_->bloom_decay_per_second.value_or(0.0) * dt);
    if (reload_remaining_ > 0.0) {
        reload_remaining_ -= dt;
        if (reload_remaining_ < timer_epsilon) finish_reload();
    }
    if (!primary_) {
        dry_fired_ = false;
        burst_shots_ = 0;
    }

    if (definition_ != nullptr) {
        const WeaponDefinition& d = *definition_;
        // Passing false leaves the decision to the row's own constant, so a general permission to
        // fire while sprinting has no effect here.
        const bool blocked = context_.sprint != 0 && !can_use_while_sprinting(d, false);
        const bool pressed = primary_pressed_;
        const std::uint8_t category = d.category;
        // Has to come before the firearm test, which also accepts the minigun but would skip the
        // spin-up.
        if (category == weapon_category::minigun) {
            tick_minigun(dt, blocked);
        } else if (is_firearm(category)) {
            fire_firearm(!blocked && (fires_while_held(category) ? primary_ || pressed : pressed));
        } else {
            switch (category) {
                case weapon_category::melee:
                    if ((primary_ || pressed) && !blocked && cooldown_ <= 0.0) {
                        emit(WeaponActionKind::melee, secondary_ ? 1 : 0, 0.0);
                        cooldown_ = d.use_interval;
                    }
                    break;
                case weapon_category::block:
                    tick_block(blocked);
                    break;
                case weapon_category::flare_block:
                    if (pressed && !blocked && cooldown_ <= 0.0) {
                        emit(WeaponActionKind::flare_block, 0, 0.0);
                        cooldown_ = d.use_interval;
                    }
                    break;
                case weapon_category::prefab:
                case weapon_category::ugc_prefab:
                    if (custom_pressed_) emit(WeaponActionKind::prefab_rotate, 0, 0.0);
                    if (pressed && !blocked && cooldown_ <= 0.0) {
                        emit(WeaponActionKind::prefab_build, 0, 0.0);
                        cooldown_ = d.use_interval;
                    }
                    break;
                case weapon_category::grenade:
                    tick_grenade(dt, blocked);
                    break;
                case weapon_category::thrown:
                    tick_thrown(dt, blocked);
                    break;
                case weapon_category::deployable:
                case weapon_category::c4:
                    // Detonation needs neither ammunition nor a finished cooldown and works while
                    // sprinting, so charges can be set off after the last one is placed.
                    if (category == weapon_category::c4 && secondary_pressed_)
                        emit(WeaponActionKind::detonate, 0, 0.0);
                    if (pressed && !blocked && cooldown_ <= 0.0 && context_.placement_valid != 0 &&
                        (ammo_ == nullptr || ammo_->clip > 0)) {
                        if (ammo_ != nullptr)
                            ammo_->clip = static_cast<std::uint16_t>(ammo_->clip - 1);
                        emit(WeaponActionKind::deploy, 0, 0.0);
                        cooldown_ = d.use_interval;
                    }
                    break;
                case weapon_category::carried_objective:
                    if (pressed && cooldown_ <= 0.0) {
                        emit(WeaponActionKind::drop_or_use, 0, 0.0);
                        cooldown_ = d.use_interval;
                    }
                    break;
                case weapon_category::ugc_tool:
                    if ((pressed || secondary_pressed_) && cooldown_ <= 0.0) {
                        // The argument is 1 for the primary button and 0 for the secondary; if
                        // both were pressed, primary wins and the other press is dropped.
                        emit(WeaponActionKind::ugc_place, pressed ? 1 : 0, 0.0);
                        cooldown_ = d.use_interval;
                    }
                    break;
                case weapon_category::paintbrush:
                    if (cooldown_ <= 0.0 && (primary_ || secondary_)) {
                        emit(primary_ ? WeaponActionKind::paint_block
                                      : WeaponActionKind::paint_blocks,
                             0, 0.0);
                        cooldown_ = d.use_interval;
                    }
                    break;
                case weapon_category::block_sucker:
                    tick_block_sucker(dt, blocked);
                    break;
                case weapon_category::disguise:
                    if (pressed && !blocked && cooldown_ <= 0.0 && context_.weapon_context == 0) {
                        emit(WeaponActionKind::disguise, 0, 0.0);
                        cooldown_ = d.use_interval;
                    }
                    break;
                default:
                    break;
            }
        }
    }
    // Edges last for one tick. A press that arrives during a cooldown is therefore lost, not
    // queued, and a tool that needs a press must be triggered again.
    primary_pressed_ = secondary_pressed_ = custom_pressed_ = secondary_released_ = false;
}

}  // namespace quarrion::world
