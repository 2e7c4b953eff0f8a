// What the players' explosives and deployables do in the match: dynamite
// blows on its fuse, C4 when its owner detonates it; each blast is one
// Damage to every client, applied to the server's own map through the
// clients' own footprint, and it hurts the players in its reach. A flare
// block is built like any block, a prefab build is relayed with the server's
// PrefabComplete, and a dropped pickup or the block sucker is shown to the
// others.
#include <algorithm>
#include <cmath>

#include "apps/stand_in_server/server_state.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/reader.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/motion/retail_blast.h"

namespace quarrion::stand_in {

namespace packet_id = network::protocol168_packet_id;

namespace {

constexpr std::uint8_t dynamite_tool = world::tool_id::dynamite;
constexpr std::uint8_t c4_tool = 59;
// The damage kinds the clients know as these tools' blasts.
constexpr std::uint8_t dynamite_kind = 16;
constexpr std::uint8_t c4_kind = 41;
constexpr std::uint8_t full_blast_damage = 255;  // quarters
constexpr std::size_t most_charges = 64;         // set and not yet blown, in the whole match
// Counts only charges still waiting for their owner; a detonated one no longer takes up a place.
constexpr std::size_t most_c4_each = 8;
constexpr int blast_health = 150;  // at the blast's centre, falling off to its reach
// Beyond this, deploy removes the oldest entity to make room.
constexpr std::size_t most_entities = 256;

// A placing packet's tool and the entity kind it sets down.
struct Deployable {
    std::uint8_t packet;
    std::uint8_t tool;
    std::uint8_t kind;
    // The whole packet in bytes, its id included. A size of 14 also tells tool_action that a yaw
    // follows the cell.
    std::size_t size;
};
constexpr Deployable deployables[] = {
    {87, 15, 7, 14},   // PlaceMG: the machine gun
    {88, 16, 8, 14},   // PlaceRocketTurret
    {89, 20, 9, 12},   // PlaceLandmine
    {90, 51, 30, 13},  // PlaceMedPack
    {91, 56, 36, 12},  // PlaceRadarStation
};
constexpr std::uint8_t dynamite_entity = 10;
constexpr std::uint8_t c4_entity = 38;

// An override replaces the definition's fuse even when it is zero, and then the fallback applies.
// An unknown tool or a negative or non-finite fuse ends there too; an infinite one would give a
// charge that never comes due.
double fuse_of(std::uint8_t tool, double fallback) {
    const world::WeaponDefinition* definition = world::find_weapon_definition(tool);
    const double fuse = definition ? definition->fuse_override.value_or(definition->fuse) : 0.0;
    return fuse > 0.0 && std::isfinite(fuse) ? fuse : fallback;
}

// Cells arrive as signed 16-bit numbers from a packet, so both ends of each range need a check.
bool inside_map(std::array<std::int16_t, 3> cell) {
    return cell[0] >= 0 && cell[0] < 512 && cell[1] >= 0 && cell[1] < 512 && cell[2] >= 0 &&
           cell[2] < 240;
}

bool carries(const Player& player, std::uint8_t tool) {
    return std::find(player.loadout.begin(), player.loadout.end(), tool) != player.loadout.end();
}

}  // namespace

// Stores the entity and announces it to everyone, then returns its id so that a charge can take
// its entity away when it blows.
std::uint16_t StandInServer::State::deploy(const Player& owner, std::uint8_t kind,
                                           std::array<std::int16_t, 3> cell, double yaw) {
    // New entities go to the back, so the front is the oldest. If it belonged to a charge, that
    // charge still blows; only its entity is gone early.
    if (entities.size() >= most_entities) remove_entity(entities.front().id);
    wire::EntityFields entity;
    entity.id = next_entity;
    // Runs from 1 to 32767 and back to 1, so this step never yields 0.
    next_entity = static_cast<std::uint16_t>(next_entity % 0x7FFF + 1);
    entity.kind = kind;
    entity.team = owner.team;
    entity.owner = player_id(*this, owner);
    entity.position = {static_cast<double>(cell[0]), static_cast<double>(cell[1]),
                       static_cast<double>(cell[2])};
    entity.yaw = yaw;
    entities.push_back(entity);
    broadcast(wire::create_entity(entity));
    return entity.id;
}

void StandInServer::State::remove_entity(std::uint16_t id) {
    const auto found = std::find_if(entities.begin(), entities.end(),
                                    [&](const wire::EntityFields& e) { return e.id == id; });
    // An unknown id is normal here: a charge's entity may already have been pushed out by a full
    // list.
    if (found == entities.end()) return;
    entities.erase(found);
    Bytes destroy{19};
    wire::u16(destroy, id);
    broadcast(destroy);
}

// Takes the charge by value, as step_charges has already erased it from the list. The terrain
// changes first, on the clients and then on the server, and players are hurt last.
void StandInServer::State::blast(Charge charge) {
    remove_entity(charge.entity);
    // Half a cell on each axis moves the blast from the cell's corner to its centre: cell 100
    // becomes 100.5.
    const std::array<float, 3> at{static_cast<float>(charge.cell[0]) + 0.5f,
                                  static_cast<float>(charge.cell[1]) + 0.5f,
                                  static_cast<float>(charge.cell[2]) + 0.5f};
    // One seed goes both to the clients and into the server's own packet, so that both work out
    // the same footprint.
    const auto seed = static_cast<std::uint8_t>(random());
    broadcast(wire::damage(charge.owner, charge.kind, full_blast_damage, 4, true, seed, at));
    network::DamagePacket packet;
    packet.player_id = charge.owner;
    packet.damage_kind = charge.kind;
    // The wire carries quarters while this field holds whole points: 255 becomes 63.75.
    packet.damage = full_blast_damage / 4.0f;
    packet.face = 4;
    packet.collapse = true;
    packet.seed = seed;
    packet.position = at;
    (void)network::apply_expanded_damage(*map, packet);

    Player& owner = players[charge.owner];
    // A slot can be taken over by another player, and the admission tells the two apart. If the
    // owner has gone, the terrain is still blown but nobody is hurt in the newcomer's name.
    const bool owner_here = owner.used && owner.admission == charge.admission;
    const std::optional<world::RetailBlastSpec> reach =
        world::retail_blast_for_damage_type(charge.kind);
    if (!reach || !owner_here) return;
    const world::Vec3 origin{at[0], at[1], at[2]};
    // No team or owner is left out here, so the one who set the charge is passed to hurt as well.
    for (Player& victim : players) {
        if (!victim.used || !victim.alive) continue;
        const world::Vec3 d{victim.body.position.x - origin.x, victim.body.position.y - origin.y,
                            victim.body.position.z - origin.z};
        const double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const double falloff = world::blast_falloff(distance, reach->radius);
        // A falloff of 0.5 gives 75 of the 150 points.
        if (falloff > 0.0)
            hurt(victim, owner, static_cast<int>(std::lround(blast_health * falloff)), origin);
    }
}

void StandInServer::State::step_charges() {
    for (std::size_t i = 0; i < charges.size();) {
        // A charge without a time is waiting for its owner's signal and is passed over.
        if (!charges[i].at || clock < *charges[i].at) {
            ++i;
            continue;
        }
        // Copied before the erase, which would leave a reference pointing at another charge. The
        // index then stays put, because the next charge has moved into this place.
        const Charge due = charges[i];
        charges.erase(charges.begin() + static_cast<std::ptrdiff_t>(i));
        blast(due);
    }
}

// Returns text only for a malformed packet. A well-formed request that the match refuses, from a
// dead player or for a tool not carried, gives nullopt just like a success. The packet must hold
// at least its id byte, which is read before any size check.
std::optional<std::string> StandInServer::State::tool_action(Player& player,
                                                             std::span<const std::uint8_t> packet) {
    const std::uint8_t id = packet[0];
    const std::uint8_t self = player_id(*this, player);
    network::protocol168::Reader reader(packet);
    // Reads three little-endian signed 16-bit numbers: bytes 0x2C 0x01 give 300. It does not check
    // the length, so each case must test the size first.
    const auto cell_at = [&](std::size_t offset) {
        std::array<std::int16_t, 3> cell{};
        for (std::size_t k = 0; k < 3; ++k)
            cell[k] = static_cast<std::int16_t>(packet[offset + 2 * k] |
                                                (packet[offset + 2 * k + 1] << 8));
        return cell;
    };
    // The copy the others get: the acting player's id in its player byte.
    const auto relay = [&](std::size_t player_byte, const Player* except) {
        Bytes copy(packet.begin(), packet.end());
        // The offset must lie within the packet, so callers relay only after their size check.
        copy[player_byte] = self;
        broadcast(copy, except);
    };
    // Bytes 1 to 4, lowest first: 01 02 00 00 gives 513. This runs before the size checks, so the
    // loop stops at the end of a short packet.
    std::uint32_t sequence = 0;
    for (std::size_t k = 0; k < 4 && k + 1 < packet.size(); ++k)
        sequence |= std::uint32_t{packet[k + 1]} << (8 * k);
    switch (id) {
        case packet_id::place_dynamite:  // cell and face
        case packet_id::place_c4: {
            if (packet.size() != 12)
                return "a malformed " + std::string(id == packet_id::place_dynamite
                                                        ? "PlaceDynamite(1)"
                                                        : "PlaceC4(92)");
            const std::uint8_t tool = id == packet_id::place_dynamite ? dynamite_tool : c4_tool;
            const std::array<std::int16_t, 3> cell = cell_at(5);
            if (!player.alive || !carries(player, tool) || !inside_map(cell)) return std::nullopt;
            // Dynamite gets its time as soon as it is set, so what remains without one is the
            // player's C4 awaiting detonation.
            const auto own = std::count_if(charges.begin(), charges.end(), [&](const Charge& c) {
                return c.owner == self && c.admission == player.admission && !c.at;
            });
            // The first limit is shared by both tools and all players, the second holds for C4
            // alone. Checking before deploy keeps a refused charge from leaving an entity behind.
            if (charges.size() >= most_charges ||
                (id == packet_id::place_c4 && own >= static_cast<long>(most_c4_each)))
                return std::nullopt;
            Charge charge{self,
                          player.admission,
                          id == packet_id::place_dynamite ? dynamite_kind : c4_kind,
                          cell,
                          {},
                          0};
            // C4 keeps an empty time, which holds it back in step_charges until DetonateC4 fills
            // it in.
            if (id == packet_id::place_dynamite) charge.at = clock + fuse_of(dynamite_tool, 5.0);
            charge.entity = deploy(
                player, id == packet_id::place_dynamite ? dynamite_entity : c4_entity, cell, 0.0);
            charges.push_back(charge);
            return std::nullopt;
        }
        case packet_id::detonate_c4: {  // every charge of the player's
            if (packet.size() != 5) return "a malformed DetonateC4(93)";
            if (!player.alive) return std::nullopt;
            for (Charge& charge : charges)
                if (charge.owner == self && charge.admission == player.admission && !charge.at)
                    charge.at = clock;
            // A time equal to the clock already counts as due, so the marked charges blow within
            // this call, along with any dynamite whose fuse has run out.
            step_charges();
            return std::nullopt;
        }
        case packet_id::place_flare_block: {  // a block in the builder's colour
            if (packet.size() != 11) return "a malformed PlaceFlareBlock(104)";
            const std::array<std::int16_t, 3> cell = cell_at(5);
            // Passing the same cell as both ends builds a single block.
            if (player.alive && inside_map(cell)) build_cells(player, sequence, cell, cell);
            return std::nullopt;
        }
        case packet_id::drop_pickup:
            if (packet.size() != 19) return "a malformed DropPickup(71)";
            if (player.alive) relay(5, &player);
            return std::nullopt;
        case packet_id::block_sucker:
            // The size test comes first so that bytes 6 and 7 are read only when they exist.
            if (packet.size() != 8 || packet[6] > 2 || packet[7] > 1)
                return "a malformed BlockSucker(94)";
            if (player.alive) relay(5, &player);
            return std::nullopt;
        case packet_id::build_prefab_action: {  // relayed to everyone, the builder too, then
                                                // completed
            reader.skip(4);
            const auto name = reader.string(127);
            // The name's length shifts everything after it: a name of 10 characters needs a packet
            // of 38 bytes and puts the player byte at 16.
            if (!name || packet.size() != 28 + name->size())
                return "a malformed BuildPrefabAction(30)";
            if (!player.alive) return std::nullopt;
            relay(6 + name->size(), nullptr);
            broadcast(Bytes{29});
            return std::nullopt;
        }
        default:
            break;
    }
    for (const Deployable& d : deployables) {
        if (d.packet != id) continue;
        if (packet.size() != d.size) return "a malformed placement of packet " + std::to_string(id);
        // The cell starts one byte later than in the charge packets and fills bytes 6 to 11, so
        // even the shortest size in the table, 12, holds it.
        const std::array<std::int16_t, 3> cell = cell_at(6);
        double yaw = 0.0;
        if (d.size == 14) {
            // The top bit is the sign and the other fifteen count 64ths, so this is not two's
            // complement: 0x0060 gives 1.5 and 0x8040 gives -1.
            const std::uint16_t word = static_cast<std::uint16_t>(packet[12] | (packet[13] << 8));
            yaw = ((word & 0x8000) ? -1.0 : 1.0) * (word & 0x7FFF) / 64.0;
        }
        if (player.alive && carries(player, d.tool) && inside_map(cell))
            (void)deploy(player, d.kind, cell, yaw);
        return std::nullopt;
    }
    // An id that neither the switch nor the table knows is ignored without an error.
    return std::nullopt;
}

}  // namespace quarrion::stand_in
