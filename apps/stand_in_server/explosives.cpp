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
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/reader.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/motion/retail_blast.h"

namespace quarrion::stand_in {

namespace {

constexpr std::uint8_t dynamite_tool = world::tool_id::dynamite;
constexpr std::uint8_t c4_tool = 59;
// The damage kinds the clients know as these tools' blasts.
constexpr std::uint8_t dynamite_kind = 16;
constexpr std::uint8_t c4_kind = 41;
constexpr std::uint8_t full_damage = 255;  // quarters
constexpr std::size_t most_charges = 64;   // set and not yet blown, in the whole match
constexpr std::size_t most_c4_each = 8;
constexpr int blast_health = 150;  // at the blast's centre, falling off to its reach

double fuse_of(std::uint8_t tool, double fallback) {
    const world::WeaponDefinition* definition = world::find_weapon_definition(tool);
    const double fuse = definition ? definition->fuse_override.value_or(definition->fuse) : 0.0;
    return fuse > 0.0 && std::isfinite(fuse) ? fuse : fallback;
}

bool inside_map(std::array<std::int16_t, 3> cell) {
    return cell[0] >= 0 && cell[0] < 512 && cell[1] >= 0 && cell[1] < 512 && cell[2] >= 0 &&
           cell[2] < 240;
}

bool carries(const Player& player, std::uint8_t tool) {
    return std::find(player.loadout.begin(), player.loadout.end(), tool) != player.loadout.end();
}

}  // namespace

void StandInServer::State::blast(Charge charge) {
    const std::array<float, 3> at{static_cast<float>(charge.cell[0]) + 0.5f,
                                  static_cast<float>(charge.cell[1]) + 0.5f,
                                  static_cast<float>(charge.cell[2]) + 0.5f};
    const auto seed = static_cast<std::uint8_t>(random());
    broadcast(wire::damage(charge.owner, charge.kind, full_damage, 4, true, seed, at));
    network::DamagePacket packet;
    packet.player_id = charge.owner;
    packet.damage_kind = charge.kind;
    packet.damage = full_damage / 4.0f;
    packet.face = 4;
    packet.collapse = true;
    packet.seed = seed;
    packet.position = at;
    (void)network::apply_expanded_damage(*map, packet);

    Player& owner = players[charge.owner];
    const bool owner_here = owner.used && owner.admission == charge.admission;
    const std::optional<world::RetailBlastSpec> reach =
        world::retail_blast_for_damage_type(charge.kind);
    if (!reach || !owner_here) return;
    const world::Vec3 origin{at[0], at[1], at[2]};
    for (Player& victim : players) {
        if (!victim.used || !victim.alive) continue;
        const world::Vec3 d{victim.body.position.x - origin.x, victim.body.position.y - origin.y,
                            victim.body.position.z - origin.z};
        const double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const double falloff = world::blast_falloff(distance, reach->radius);
        if (falloff > 0.0)
            hurt(victim, owner, static_cast<int>(std::lround(blast_health * falloff)), origin);
    }
}

void StandInServer::State::step_charges() {
    for (std::size_t i = 0; i < charges.size();) {
        if (!charges[i].at || clock < *charges[i].at) {
            ++i;
            continue;
        }
        const Charge due = charges[i];
        charges.erase(charges.begin() + static_cast<std::ptrdiff_t>(i));
        blast(due);
    }
}

std::optional<std::string> StandInServer::State::tool_action(Player& player,
                                                             std::span<const std::uint8_t> packet) {
    const std::uint8_t id = packet[0];
    const std::uint8_t self = player_id(*this, player);
    network::protocol168::Reader reader(packet);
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
        copy[player_byte] = self;
        broadcast(copy, except);
    };
    std::uint32_t sequence = 0;
    for (std::size_t k = 0; k < 4 && k + 1 < packet.size(); ++k)
        sequence |= std::uint32_t{packet[k + 1]} << (8 * k);
    switch (id) {
        case 1:     // PlaceDynamite: cell and face
        case 92: {  // PlaceC4
            if (packet.size() != 12)
                return "a malformed " + std::string(id == 1 ? "PlaceDynamite(1)" : "PlaceC4(92)");
            const std::uint8_t tool = id == 1 ? dynamite_tool : c4_tool;
            const std::array<std::int16_t, 3> cell = cell_at(5);
            if (!player.alive || !carries(player, tool) || !inside_map(cell)) return std::nullopt;
            const auto own = std::count_if(charges.begin(), charges.end(), [&](const Charge& c) {
                return c.owner == self && c.admission == player.admission && !c.at;
            });
            if (charges.size() >= most_charges ||
                (id == 92 && own >= static_cast<long>(most_c4_each)))
                return std::nullopt;
            Charge charge{self, player.admission, id == 1 ? dynamite_kind : c4_kind, cell, {}};
            if (id == 1) charge.at = clock + fuse_of(dynamite_tool, 5.0);
            charges.push_back(charge);
            return std::nullopt;
        }
        case 93: {  // DetonateC4: every charge of the player's
            if (packet.size() != 5) return "a malformed DetonateC4(93)";
            if (!player.alive) return std::nullopt;
            for (Charge& charge : charges)
                if (charge.owner == self && charge.admission == player.admission && !charge.at)
                    charge.at = clock;
            step_charges();
            return std::nullopt;
        }
        case 104: {  // PlaceFlareBlock: a block in the builder's colour
            if (packet.size() != 11) return "a malformed PlaceFlareBlock(104)";
            const std::array<std::int16_t, 3> cell = cell_at(5);
            if (player.alive && inside_map(cell)) build_cells(player, sequence, cell, cell);
            return std::nullopt;
        }
        case 71:  // DropPickup
            if (packet.size() != 19) return "a malformed DropPickup(71)";
            if (player.alive) relay(5, &player);
            return std::nullopt;
        case 94:  // BlockSucker
            if (packet.size() != 8 || packet[6] > 2 || packet[7] > 1)
                return "a malformed BlockSucker(94)";
            if (player.alive) relay(5, &player);
            return std::nullopt;
        case 30: {  // BuildPrefabAction: relayed to everyone, the builder too, then completed
            reader.skip(4);
            const auto name = reader.string(127);
            if (!name || packet.size() != 28 + name->size())
                return "a malformed BuildPrefabAction(30)";
            if (!player.alive) return std::nullopt;
            relay(6 + name->size(), nullptr);
            broadcast(Bytes{29});
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace quarrion::stand_in
