/*
 * Converts CreatePlayer packets between wire bytes and a struct, with one set of rules guarding
 * both directions. Decoding reads the fields in wire order, refusing at the first one that is cut
 * short or over its limit, and applies the rules to the finished struct. Encoding applies the same
 * rules first and writes nothing if they fail. The field order in the two functions has to stay
 * the same, because the wire carries no field tags.
 */
#include "network/protocol168/packets/create_player.h"

#include <cmath>

#include "network/protocol168/asset_names.h"
#include "network/protocol168/limits.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/reader.h"
#include "world/gameplay/class_catalog.h"

namespace quarrion::network {

using protocol168::Reader;
namespace limits = protocol168_limits;
namespace packet_id = protocol168_packet_id;

namespace {

// Leaves the packet absent whenever there is an error text, so callers can test either member.
CreatePlayerDecodeResult refuse_create_player(const char* text) {
    return {std::nullopt, text};
}

}  // namespace

// Stops at the first broken rule and leaves `error` untouched when the packet passes, so the
// return value is what tells success.
bool valid_packet(const CreatePlayerPacket& packet, std::string& error) {
    // Ids 0 to 127 pass; 128 and above have the high bit set.
    if (packet.player_id >= limits::max_players) {
        error = "CreatePlayer player id uses the palette/reserved high bit";
        return false;
    }
    if (world::find_class_definition(packet.class_id) == nullptr) {
        error = "CreatePlayer class id is outside the retail catalog";
        return false;
    }
    if (packet.team > limits::max_team) {
        error = "CreatePlayer team is outside spectator/neutral/Blue/Green";
        return false;
    }
    // Position and orientation share one flag, and it has to be tested before the length check
    // below: a NaN makes both of that check's comparisons false and would slip through.
    bool finite = true;
    for (const float value : packet.position)
        finite = finite && std::isfinite(value);
    for (const float value : packet.orientation)
        finite = finite && std::isfinite(value);
    if (packet.name.empty() || packet.name.size() > limits::max_player_name_bytes || !finite) {
        error = "CreatePlayer has an invalid name or non-finite transform";
        return false;
    }
    double squared = 0.0;
    for (const float value : packet.orientation)
        squared += static_cast<double>(value) * static_cast<double>(value);
    // Compares the squared length to spare a square root: 0.25 to 2.25 means a length from 0.5 to
    // 1.5. The slack leaves room for rounding on the wire, while a zero vector is refused.
    if (squared < 0.25 || squared > 2.25) {
        error = "CreatePlayer orientation is degenerate or non-unit";
        return false;
    }
    // These bounds, 65 and 16, also keep both counts within the single byte that the encoder
    // writes for each.
    if (packet.loadout.size() > limits::max_create_player_loadout ||
        packet.prefabs.size() > limits::max_create_player_prefabs) {
        error = "CreatePlayer loadout or prefab collection exceeds its bound";
        return false;
    }
    for (const std::string& prefab : packet.prefabs) {
        if (prefab.size() > limits::max_create_player_prefab_bytes) {
            error = "CreatePlayer contains an oversized prefab name";
            return false;
        }
    }
    return true;
}

CreatePlayerDecodeResult decode_create_player(std::span<const std::uint8_t> bytes) {
    // The two size checks cover the id, six single bytes and six two-byte fixed values: 7 + 12 =
    // 19. They are what allows the reads below to dereference their results without testing them,
    // so a new field in this part needs a larger minimum.
    if (bytes.size() < 7 || bytes[0] != packet_id::create_player)
        return refuse_create_player("malformed CreatePlayer(28) header");
    if (bytes.size() < 19) return refuse_create_player("malformed CreatePlayer(28) transform");
    Reader reader(bytes);
    CreatePlayerPacket packet;
    packet.player_id = *reader.u8();
    packet.create_flag = *reader.u8() != 0;
    packet.class_id = *reader.u8();
    packet.team = *reader.u8();
    packet.dead = *reader.u8() != 0;
    packet.role_code = *reader.u8();
    for (float& value : packet.position)
        value = *reader.fixed();
    for (float& value : packet.orientation)
        value = *reader.fixed();
    auto name = reader.string(limits::max_player_name_bytes);
    if (!name) return refuse_create_player("malformed CreatePlayer(28) name");
    packet.name = std::move(*name);
    // A missing count and one over the limit are refused alike, before any loadout byte is read.
    // Zero is valid and gives an empty loadout.
    const auto loadout_count = reader.u8();
    if (!loadout_count || *loadout_count > limits::max_create_player_loadout)
        return refuse_create_player("malformed CreatePlayer(28) loadout count");
    const auto loadout = reader.bytes(*loadout_count);
    if (!loadout) return refuse_create_player("malformed CreatePlayer(28) loadout");
    packet.loadout.assign(loadout->begin(), loadout->end());
    const auto prefab_count = reader.u8();
    if (!prefab_count || *prefab_count > limits::max_create_player_prefabs)
        return refuse_create_player("malformed CreatePlayer(28) prefab count");
    // The count is already limited to 16 here, so the packet cannot ask for a large reservation.
    packet.prefabs.reserve(*prefab_count);
    for (std::uint8_t i = 0; i < *prefab_count; ++i) {
        auto prefab = reader.string(limits::max_create_player_prefab_bytes);
        if (!prefab) return refuse_create_player("malformed CreatePlayer(28) prefab");
        // Prefab names become file names of the prefab folder.
        if (!safe_server_asset_name(*prefab))
            return refuse_create_player("unsafe CreatePlayer(28) prefab name");
        packet.prefabs.push_back(std::move(*prefab));
    }
    // Leftover bytes mean that the sender's layout differs from this one, so the whole packet is
    // refused even though every field was read.
    if (!reader.at_end()) return refuse_create_player("CreatePlayer(28) has trailing bytes");
    std::string error;
    // The reads above check only the shape. Values such as an unknown class, a team above 3, an
    // empty name or a zero orientation are caught here.
    if (!valid_packet(packet, error)) return {std::nullopt, std::move(error)};
    return {std::move(packet), {}};
}

std::vector<std::uint8_t> encode_packet(const CreatePlayerPacket& packet) {
    std::string error;
    if (!valid_packet(packet, error)) return {};
    std::vector<std::uint8_t> out;
    // Only an estimate: prefab names are not counted, so the vector may still grow.
    out.reserve(24 + packet.name.size() + packet.loadout.size());
    out.push_back(packet_id::create_player);
    out.push_back(packet.player_id);
    // Flags go out as exactly 0 or 1, while the decoder takes any nonzero byte as true. A packet
    // that arrived with a 5 here is therefore encoded again with a 1.
    out.push_back(packet.create_flag ? 1 : 0);
    out.push_back(packet.class_id);
    out.push_back(packet.team);
    out.push_back(packet.dead ? 1 : 0);
    out.push_back(packet.role_code);
    for (const float value : packet.position)
        protocol168::put_fixed(out, value);
    for (const float value : packet.orientation)
        protocol168::put_fixed(out, value);
    protocol168::put_string(out, packet.name);
    // The cast loses nothing, because the rules checked above limit the size to 65.
    out.push_back(static_cast<std::uint8_t>(packet.loadout.size()));
    out.insert(out.end(), packet.loadout.begin(), packet.loadout.end());
    out.push_back(static_cast<std::uint8_t>(packet.prefabs.size()));
    for (const std::string& prefab : packet.prefabs)
        protocol168::put_string(out, prefab);
    return out;
}

// The samples differ in id, class, team, name and loadout, and stand in a row three cells apart
// along y. Everything the helper does not set, such as the dead flag and the prefabs, keeps its
// default.
std::vector<CreatePlayerPacket> tutorial_create_player_fixtures() {
    const auto sample = [](std::uint8_t id, std::uint8_t class_id, std::uint8_t team,
                           std::string name, float y, std::vector<std::uint8_t> loadout) {
        CreatePlayerPacket packet;
        packet.player_id = id;
        packet.class_id = class_id;
        packet.team = team;
        packet.position = {134.5f, y, 230.0f};
        packet.orientation = {1.0f, 0.0f, 0.0f};
        packet.name = std::move(name);
        packet.loadout = std::move(loadout);
        return packet;
    };
    return {sample(100, 1, 2, "Blue Soldier", 73.5f, {2, 7, 11}),
            sample(101, 3, 3, "Green Rocketeer", 76.5f, {2, 9, 12}),
            sample(102, 4, 2, "Blue Miner", 79.5f, {3, 14, 21})};
}

}  // namespace quarrion::network
