/*
 * Keeps the last known state of the players in a match and derives collision bodies from it. A
 * CreatePlayer packet fills the slot of its id and raises that id's generation; the update calls
 * then change filled slots in place and never create one. World rows can carry a server loop
 * number, which keeps a late row from overwriting newer state. The collision functions read the
 * slots through player(), so they see whatever the latest accepted update left there.
 */
#include "network/protocol168/packets/roster.h"

#include <cmath>

#include "network/protocol168/limits.h"

namespace quarrion::network {

namespace limits = protocol168_limits;

namespace {

world::Vec3 widen(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

constexpr std::uint8_t max_tool_id = 64;
// A body counts as low when its z is above this value; exactly 237.0 does not count.
constexpr double low_body_z = 237.0;

}  // namespace

// Null for an id out of range or an empty slot, so each update method needs just one test. The
// pointer refers into the array: other players coming and going do not move it, but remove or
// clear for this id ends its use.
RemotePlayerReplica* Protocol168Roster::slot(std::uint8_t id) {
    if (id >= limits::max_players || !slots[id]) return nullptr;
    return &*slots[id];
}

const RemotePlayerReplica* Protocol168Roster::player(std::uint8_t id) const {
    if (id >= limits::max_players || !slots[id]) return nullptr;
    return &*slots[id];
}

// Replaces the whole replica instead of editing it, so health, velocity, flags and
// last_server_loop go back to their defaults. The reset loop number means the first world row
// after a create is accepted whatever its non-negative loop is. A refused packet leaves slot and
// generation as they were.
bool Protocol168Roster::apply(const CreatePlayerPacket& packet, std::string* error) {
    std::string rule_error;
    if (!valid_packet(packet, rule_error)) {
        if (error) *error = std::move(rule_error);
        return false;
    }
    const std::uint8_t id = packet.player_id;
    RemotePlayerReplica replica;
    // Same name and same team is taken as the same player created again, and only then do items
    // and kill relations carry over. The copy has to happen before the slot is overwritten below,
    // because old points into it.
    if (const RemotePlayerReplica* old = player(id);
        old && old->name == packet.name && old->team == packet.team) {
        replica.items = old->items;
        replica.local_dominates = old->local_dominates;
        replica.dominates_local = old->dominates_local;
        replica.local_kill_count = old->local_kill_count;
    }
    // 0 means "never had a player": the counter skips it when it wraps.
    generations[id] = generations[id] == 0xFFFFFFFFu ? 1u : generations[id] + 1;
    replica.player_id = id;
    replica.generation = generations[id];
    replica.class_id = packet.class_id;
    replica.team = packet.team;
    replica.dead = packet.dead;
    replica.create_flag = packet.create_flag;
    replica.role_code = packet.role_code;
    replica.position = widen(packet.position);
    replica.orientation = widen(packet.orientation);
    // The first loadout entry is the tool in hand until a world row names another; an empty
    // loadout gives tool 0.
    replica.tool_id = packet.loadout.empty() ? 0 : packet.loadout.front();
    replica.name = packet.name;
    replica.loadout = packet.loadout;
    replica.prefabs = packet.prefabs;
    slots[id] = std::move(replica);
    if (error) error->clear();
    return true;
}

bool Protocol168Roster::apply(std::span<const std::uint8_t> bytes, std::string* error) {
    auto decoded = decode_create_player(bytes);
    if (!decoded.packet) {
        if (error) *error = std::move(decoded.error);
        return false;
    }
    return apply(*decoded.packet, error);
}

// The generation is left alone, so the next player created under this id gets a new number and not
// a repeated one.
void Protocol168Roster::remove(std::uint8_t id) {
    if (id < limits::max_players) slots[id].reset();
}

bool Protocol168Roster::update_transform(std::uint8_t id, world::Vec3 position,
                                         world::Vec3 orientation) {
    RemotePlayerReplica* replica = slot(id);
    if (!replica) return false;
    replica->position = position;
    replica->orientation = orientation;
    return true;
}

// Applies one world row. Without server_loop there is no order check and last_server_loop stays as
// it is. With it, a row is refused when its loop is negative or not above the last one: after loop
// 500, rows at 500 and 498 return false and change nothing.
bool Protocol168Roster::update_world_state(const WorldPlayerWeaponRow& row,
                                           std::optional<std::int32_t> server_loop, bool owner) {
    RemotePlayerReplica* replica = slot(row.player_id);
    if (!replica) return false;
    if (server_loop) {
        if (*server_loop < 0) return false;
        if (replica->last_server_loop) {
            bool decided = false;
            // For the owner the applied loop count decides first: a lower count is refused, a
            // higher one is accepted whatever the server loop says. With 40 stored, 39 fails, 41
            // passes, and 40 falls through to the server loop test.
            if (owner) {
                if (row.applied_loop_count < replica->applied_loop_count) return false;
                if (row.applied_loop_count > replica->applied_loop_count) decided = true;
            }
            if (!decided && *server_loop <= *replica->last_server_loop) return false;
        }
        replica->last_server_loop = *server_loop;
    }
    replica->position = widen(row.position);
    replica->orientation = widen(row.orientation);
    replica->velocity = widen(row.velocity);
    replica->health = row.health;
    replica->aux_word = row.aux_word;
    replica->applied_loop_count = row.applied_loop_count;
    replica->dead = row.health <= 0;
    replica->movement_flags = row.movement_flags;
    replica->action_flags = row.action_flags;
    replica->state_flags = row.state_flags;
    replica->pickup = row.pickup;
    replica->jetpack_fuel = row.jetpack_fuel;
    replica->aux_value_1 = row.aux_value_1;
    replica->aux_value_2 = row.aux_value_2;
    // A tool id above 64 does not spoil the row: the old tool stays and the other fields are
    // already taken over.
    if (row.tool_id <= max_tool_id) replica->tool_id = row.tool_id;
    return true;
}

bool Protocol168Roster::update_health(std::uint8_t id, std::int16_t health) {
    RemotePlayerReplica* replica = slot(id);
    if (!replica) return false;
    replica->health = health;
    replica->dead = health <= 0;
    return true;
}

// NaN and infinity are refused, so the stored fuel keeps its previous value.
bool Protocol168Roster::update_jetpack_fuel(std::uint8_t id, float fuel) {
    RemotePlayerReplica* replica = slot(id);
    if (!replica || !std::isfinite(fuel)) return false;
    replica->jetpack_fuel = fuel;
    return true;
}

bool Protocol168Roster::update_mode_visibility(std::uint16_t id, std::optional<bool> first,
                                               std::optional<bool> second) {
    // The range test must come before the narrowing cast: id 259 would otherwise become 3 and
    // change another player's flags.
    if (id >= limits::max_players) return false;
    RemotePlayerReplica* replica = slot(static_cast<std::uint8_t>(id));
    if (!replica) return false;
    if (first) replica->mode_visibility_first = *first;
    if (second) replica->mode_visibility_second = *second;
    return true;
}

bool Protocol168Roster::update_pickup(std::uint8_t id, std::uint8_t pickup) {
    RemotePlayerReplica* replica = slot(id);
    if (!replica) return false;
    replica->pickup = pickup;
    return true;
}

// Relations are stored on the other player's replica, seen from the local player. Kills between
// two other players change nothing and return false, unless clear is set; then both replicas lose
// their domination flags but keep their kill counts.
bool Protocol168Roster::apply_kill_relationships(std::uint8_t killer, std::uint8_t victim,
                                                 std::uint8_t local, bool domination, bool revenge,
                                                 bool clear) {
    RemotePlayerReplica* killer_replica = slot(killer);
    RemotePlayerReplica* victim_replica = slot(victim);
    if (clear) {
        if (killer_replica) {
            killer_replica->local_dominates = false;
            killer_replica->dominates_local = false;
        }
        if (victim_replica) {
            victim_replica->local_dominates = false;
            victim_replica->dominates_local = false;
            return true;
        }
        return killer_replica != nullptr;
    }
    // The local player was killed by someone else. The count of local kills on that killer starts
    // again: if 5 is local and has killed 9 twice, slot 9 holds 2, and 9 killing 5 sets it to 0.
    if (victim == local && killer != victim) {
        if (!killer_replica) return false;
        if (revenge) killer_replica->local_dominates = false;
        if (domination) killer_replica->dominates_local = true;
        killer_replica->local_kill_count = 0;
        return true;
    }
    if (killer == local && victim_replica) {
        if (revenge) victim_replica->dominates_local = false;
        if (domination) victim_replica->local_dominates = true;
        // A self-kill reaches this branch too, since the one above excludes it, and must not
        // count.
        if (killer != victim) ++victim_replica->local_kill_count;
        return true;
    }
    return false;
}

// The spans must not point into this replica's own vectors, because assign may not read from the
// vector it is replacing. The tool in hand is not changed.
bool Protocol168Roster::update_loadout(std::uint8_t id, std::uint8_t class_id,
                                       std::span<const std::uint8_t> loadout,
                                       std::span<const std::string> prefabs,
                                       std::span<const std::uint8_t> items) {
    RemotePlayerReplica* replica = slot(id);
    if (!replica) return false;
    replica->class_id = class_id;
    replica->loadout.assign(loadout.begin(), loadout.end());
    replica->prefabs.assign(prefabs.begin(), prefabs.end());
    replica->items.assign(items.begin(), items.end());
    return true;
}

void Protocol168Roster::clear() {
    for (auto& entry : slots)
        entry.reset();
}

std::vector<RemotePlayerReplica> Protocol168Roster::players() const {
    std::vector<RemotePlayerReplica> out;
    for (const auto& entry : slots)
        if (entry) out.push_back(*entry);
    return out;
}

void protocol168_collision_bodies(const Protocol168Roster& roster, std::uint8_t self_id,
                                  bool include_own_team,
                                  std::vector<world::PlayerCollisionBody>& bodies) {
    // Clearing first means a missing or dead self yields no bodies rather than those of the
    // previous call. The vector's capacity is kept, so repeated calls with the same vector seldom
    // allocate.
    bodies.clear();
    const RemotePlayerReplica* self = roster.player(self_id);
    if (!self || self->dead) return;
    // By id, not through players(): that copies every replica with its names.
    for (std::size_t id = 0; id < limits::max_players; ++id) {
        const RemotePlayerReplica* other = roster.player(static_cast<std::uint8_t>(id));
        if (!other || other->player_id == self_id || other->dead) continue;
        if (!include_own_team && other->team == self->team) continue;
        const bool crouched = (other->movement_flags & 0x20) != 0;
        const bool low = other->position.z > low_body_z;
        bodies.push_back(
            {other->position, world::player_body_height(crouched, low), other->player_id});
    }
}

std::vector<world::PlayerCollisionBody> protocol168_collision_bodies(
    const Protocol168Roster& roster, std::uint8_t self_id, bool include_own_team) {
    std::vector<world::PlayerCollisionBody> bodies;
    protocol168_collision_bodies(roster, self_id, include_own_team, bodies);
    return bodies;
}

}  // namespace quarrion::network
