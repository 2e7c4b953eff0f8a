/*
 * Carries out the server's sound packets on the port, with ServerSounds holding what must outlast
 * one packet. An ambient path is defined first; a later play request stores its gain and rolloff
 * in that definition, and the refresh reuses them to adjust the loop as the listener moves. Melee
 * hints have to be noted before the impact sound they belong to, since play_server_sound looks
 * them up and uses them up. An outcome reports failure when the port refuses the final request;
 * requests dropped earlier count as no failure.
 */
#include "frontend/sound/server_sounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "audio/sound_group.h"
#include "frontend/sound/retail_cue_player.h"
#include "frontend/sound/sound_port.h"

namespace quarrion::frontend {

namespace {

// The position in the table is the sound id, so an entry inserted or removed in the middle would
// renumber those after it. Code below relies on these places: 28 is zombie_become, 33 to 38 are
// ground hits and 39 to 44 water hits.
constexpr std::array<std::string_view, 61> server_sound_table = {
    "snowcan_impact",
    "snowcan_build",
    "event_positive",
    "event_negative",
    "diamond_appear",
    "diamond_disappear",
    "diamond_dropinbase",
    "VIP_yoursisdead",
    "VIP_killedtheirs",
    "airstrike_siren_oneshot",
    "airstrike_flyby",
    "airstrike_flyby_space",
    "classic_pickup",
    "crate",
    "healthcrate",
    "crate_blocks",
    "bomb_pickup",
    "bomb_explode_water",
    "bomb_explode",
    "diamond_pickup",
    "flag_returned",
    "dynamite_place",
    "bomb_drop",
    "diamond_drop",
    "cratedrop_flyby_pos_ww",
    "cratedrop_flyby_pos",
    "cratedrop_flyby_space_pos",
    "tutorial_complete",
    "zombie_become",
    "zombie_timer_countdown",
    "turret_place",
    "landmine_place",
    "prefabbuild",
    "hitground",
    "hitground_crowbar_damage",
    "hitground_knife_damage",
    "hitground_pickaxe",
    "hitground_super",
    "hitground_zombie",
    "hitwater",
    "hitwater_super",
    "hitwater_crowbar",
    "hitwater_knife",
    "hitwater_pickaxe",
    "hitwater_zomb",
    "ugc_place",
    "build",
    "ugc_colour_singleblock_001-003",
    "hitground_riotstick_damage",
    "",
    "",
    "",
    "Zhq_soundfx_PLAYER_medic_item_medi_pack_exhausted_001",
    "Zhq_soundfx_PLAYER_medic_item_medi_pack_place_001-003",
    "hitground_riotshield_damage",
    "",
    "Zhq_soundfx_PLAYER_marksman_item_RADAR_place_001",
    "Zhq_soundfx_PLAYER_miner_wpn_C4_place_001-003",
    "Zhq_soundfx_PLAYER_miner_wpn_C4_detonate_001",
    "Zhq_soundfx_PLAYER_engineer_wpn_mine_launcher_attach_mine_001",
    "Zhq_soundfx_PLAYER_engineer__wpn_mine_launcher_attach_mine_water_001-003",
};

constexpr std::uint8_t zombie_become = 28;
constexpr auto zombie_become_spacing = std::chrono::milliseconds(300);

audio::SoundPosition position_of(const network::Vec3f& v) {
    return {v[0], v[1], v[2]};
}

float squared_sound_distance(audio::SoundPosition a, audio::SoundPosition b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Full gain up to a distance of 1, then falling off. Gain 1 with rolloff 0.15 at distance 11 gives
// 1 / (1 + 1.5) = 0.4.
float path_gain(const ServerAmbientDefinition& definition, float distance) {
    return definition.gain / (1.0f + definition.rolloff * std::max(0.0f, distance - 1.0f));
}

// Enclosure 0 leaves the gain as it is, 0.5 scales it by 0.6 and 1 by 0.2.
float enclosure_factor(const SoundPort& port) {
    return 1.0f - 0.8f * port.environment_audio().enclosure;
}

bool finite_position(audio::SoundPosition p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The nearest hint within 2 blocks; the later one wins ties.
std::optional<std::size_t> nearest_hint(const ServerSounds& sounds, audio::SoundPosition p) {
    std::optional<std::size_t> best;
    // Distances are compared squared, so 4.0 is the 2 block limit. A hint exactly 2 blocks away
    // still counts.
    float best_distance = 4.0f;
    for (std::size_t i = 0; i < sounds.pending_melee_hints.size(); ++i) {
        const float d = squared_sound_distance(sounds.pending_melee_hints[i].position, p);
        if (d <= best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace

// Forgets the records without touching the port, so ending loops that still run is up to the
// caller.
void ServerSounds::reset() {
    server_ambients.clear();
    server_ambience_active = false;
    server_sound_variant = 0;
    last_zombie_become.reset();
    pending_melee_hints.clear();
}

std::string_view server_sound_group(std::uint8_t sound_id) {
    // The id is a byte and can reach 255 while the table ends at 60, so it is checked before
    // indexing.
    return sound_id < server_sound_table.size() ? server_sound_table[sound_id] : std::string_view{};
}

// Starts no sound. Defining a slot again replaces its whole definition, which puts gain and
// rolloff back to their defaults until the next play request. Points past the limit are dropped.
void define_server_ambient(ServerSounds& sounds, const network::CreateAmbientSoundPacket& packet) {
    ServerAmbientDefinition definition;
    definition.name = packet.name;
    const std::size_t count = std::min(packet.points.size(), ambient_path_point_limit);
    for (std::size_t i = 0; i < count; ++i)
        definition.points.push_back({static_cast<float>(packet.points[i][0]),
                                     static_cast<float>(packet.points[i][1]),
                                     static_cast<float>(packet.points[i][2])});
    sounds.server_ambients[packet.emitter] = std::move(definition);
    sounds.server_ambience_active = true;
}

void note_melee_hint(ServerSounds& sounds, PendingMeleeSoundHint hint) {
    // Erasing from the front keeps the hints in order of arrival, which the tie rule of
    // nearest_hint depends on.
    if (sounds.pending_melee_hints.size() >= melee_hint_capacity)
        sounds.pending_melee_hints.erase(sounds.pending_melee_hints.begin());
    sounds.pending_melee_hints.push_back(hint);
}

// Projects the listener onto each segment and keeps the nearest result. For a segment from (0,0,0)
// to (10,0,0) and a listener at (4,3,0), t is 40 / 100 = 0.4, the point is (4,0,0) and the
// distance 3. With fewer than two points the loop does not run and the distance comes out huge, so
// callers check the count first.
PathPoint closest_path_point(const std::vector<audio::SoundPosition>& points,
                             audio::SoundPosition listener) {
    PathPoint best{points.empty() ? audio::SoundPosition{} : points[0], 0.0f};
    float best_squared = std::numeric_limits<float>::max();
    for (std::size_t i = 1; i < points.size(); ++i) {
        const audio::SoundPosition a = points[i - 1];
        const audio::SoundPosition d{points[i].x - a.x, points[i].y - a.y, points[i].z - a.z};
        const float q = d.x * d.x + d.y * d.y + d.z * d.z;
        audio::SoundPosition candidate = a;
        // Two equal points give a segment of length zero. Skipping the projection avoids dividing
        // by zero and leaves the shared point as the candidate.
        if (q > 0.0f) {
            float t =
                ((listener.x - a.x) * d.x + (listener.y - a.y) * d.y + (listener.z - a.z) * d.z) /
                q;
            // Keeps the point on the segment: a listener behind the start gives a negative t,
            // which becomes the start itself.
            t = std::clamp(t, 0.0f, 1.0f);
            candidate = {a.x + t * d.x, a.y + t * d.y, a.z + t * d.z};
        }
        const float squared = squared_sound_distance(candidate, listener);
        if (squared < best_squared) {
            best_squared = squared;
            best.point = candidate;
        }
    }
    best.distance = std::sqrt(best_squared);
    return best;
}

ServerSoundOutcome play_server_sound(ServerSounds& sounds, SoundPort* port,
                                     const network::PlaySoundPacket& message,
                                     std::chrono::steady_clock::time_point now,
                                     const EquippedCosmeticLookup& equipped) {
    if (port == nullptr) return {};
    if (message.sound_id == zombie_become) {
        if (sounds.last_zombie_become) {
            const auto since = now - *sounds.last_zombie_become;
            // The limit is inclusive, and a dropped request does not renew the time. With requests
            // every 100 ms from 0, those at 100, 200 and 300 are dropped and the one at 400 plays.
            if (since >= std::chrono::steady_clock::duration::zero() &&
                since <= zombie_become_spacing)
                return {};
        }
        sounds.last_zombie_become = now;
    }
    const std::string_view group = server_sound_group(message.sound_id);
    if (group.empty()) return {};
    const audio::SoundPosition position = position_of(message.position);

    std::string stem;
    const bool melee_id = message.sound_id >= 33 && message.sound_id <= 44;
    // Hints are matched by place, so a loop or a sound without a world position does not look for
    // one.
    const auto hint = !message.looping && message.positional && melee_id
                          ? nearest_hint(sounds, position)
                          : std::nullopt;
    if (hint) {
        // Copied before the erase, which would invalidate a reference. Removing the hint lets one
        // hit shape one sound.
        const PendingMeleeSoundHint found = sounds.pending_melee_hints[*hint];
        sounds.pending_melee_hints.erase(sounds.pending_melee_hints.begin() +
                                         static_cast<std::ptrdiff_t>(*hint));
        // Either the id or the height can select water: id 33 at z 240 takes the water name
        // although the server asked for a ground hit.
        const bool water = message.sound_id >= 39 || position.z >= 238.0f;
        // An empty lookup would throw when called, so it is tested first. For tool 1 the slot key
        // is "weapon:1:world".
        const std::string cosmetic =
            equipped ? equipped(found.player, "weapon:" + std::to_string(found.tool) + ":world")
                     : std::string{};
        // If the cosmetic has no such cue to play, the tool's own impact sound follows.
        if (!cosmetic.empty() && port->play_cosmetic_cue(cosmetic, "melee-hit-block", 0, position,
                                                         message.value_a, false))
            return {};
        if (audio::sound_group_stems(group).empty()) return {};
        stem = std::string(melee_hit_stem(found.tool, water));
    } else {
        const std::vector<std::string> stems = audio::sound_group_stems(group);
        if (stems.empty()) return {};
        // One counter serves all groups, so sounds of other groups move it too. At 4 with three
        // stems it picks index 1 and then becomes 5.
        stem = stems[sounds.server_sound_variant++ % stems.size()];
    }

    const bool relative = !message.positional;
    // The two calls take value_b and value_c in opposite order: the loop wants rolloff before
    // start offset, the one-shot start offset before rolloff.
    const bool played =
        message.looping
            ? port->start_named_loop(message.loop_id, stem, false, position, message.value_a,
                                     relative, message.value_c, message.value_b)
            : port->play_named_one_shot(stem, position, message.value_a, relative, message.value_b,
                                        message.value_c, false, 1.0f, false);
    return {.failed = !played};
}

ServerSoundOutcome play_server_ambient(ServerSounds& sounds, SoundPort* port,
                                       const network::PlayAmbientSoundPacket& message,
                                       std::optional<audio::SoundPosition> eye) {
    if (port == nullptr) return {};
    sounds.server_ambience_active = true;
    port->stop_ambience();
    audio::SoundPosition position = position_of(message.position);
    float gain = message.value_a;
    bool relative = !message.positional;
    const auto found = sounds.server_ambients.find(message.loop_id);
    if (found != sounds.server_ambients.end()) {
        ServerAmbientDefinition& definition = found->second;
        // Stored so that refresh_server_ambient_positions can work out the mix again without the
        // packet.
        definition.gain = message.value_a;
        definition.rolloff = message.value_c;
        // Without an eye position the distance is measured from the origin.
        const audio::SoundPosition listener = eye.value_or(audio::SoundPosition{});
        const std::size_t count = definition.points.size();
        if (count == 0) {
            gain = message.value_a * enclosure_factor(*port);
        } else if (count == 1) {
            if (message.positional) position = definition.points[0];
            gain = message.value_a * enclosure_factor(*port);
        } else if (count == 2) {
            // A two-point path moves the sound itself to the nearest point and keeps the packet's
            // gain, without the enclosure factor.
            position = closest_path_point(definition.points, listener).point;
        } else {
            // With three or more points the distance is turned into gain here, and the sound is
            // made relative to the listener. Gain 0.8 and rolloff 0.15 at distance 21 give 0.2,
            // and enclosure 0.5 lowers that to 0.12.
            const float distance = closest_path_point(definition.points, listener).distance;
            gain = path_gain(definition, distance) * enclosure_factor(*port);
            relative = true;
        }
    }
    const bool played =
        message.looping ? port->start_named_loop(message.loop_id, message.name, true, position,
                                                 gain, relative, message.value_c, message.value_b)
                        : port->play_named_ambient_one_shot(message.name, position, gain, relative,
                                                            message.value_c, message.value_b);
    return {.failed = !played};
}

// Repeats the choices of play_server_ambient for all defined slots, so the two have to change
// together. A listener position that is not finite is skipped, which keeps it out of the path
// calculations.
void refresh_server_ambient_positions(const ServerSounds& sounds, SoundPort* port,
                                      audio::SoundPosition listener) {
    if (port == nullptr || !finite_position(listener)) return;
    for (const auto& [slot, definition] : sounds.server_ambients) {
        const std::size_t count = definition.points.size();
        if (count < 2) {
            // Below two points the listener's place does not matter to the gain, but the enclosure
            // may have changed since the last call.
            port->set_named_loop_mix(slot, definition.gain * enclosure_factor(*port), false);
        } else if (count == 2) {
            port->update_named_loop(slot, closest_path_point(definition.points, listener).point);
        } else {
            const float distance = closest_path_point(definition.points, listener).distance;
            port->set_named_loop_mix(
                slot, path_gain(definition, distance) * enclosure_factor(*port), true);
        }
    }
}

}  // namespace quarrion::frontend
