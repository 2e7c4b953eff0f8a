// Feeds hostile server input to the protocol 168 client: the first byte picks
// the target (modulo 3). 0: every packet decoder on the rest; 1: the rest as a
// series of datagrams (a 2-byte length before each) for a handshake session
// that has sent its hello; 2: the rest as MapSync records over a flat stock
// map and as a full snapshot.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "network/protocol168/create_player.h"
#include "network/protocol168/framing.h"
#include "network/protocol168/initial_info.h"
#include "network/protocol168/map_transfer.h"
#include "network/protocol168/roster.h"
#include "network/protocol168/runtime.h"
#include "network/protocol168/session.h"
#include "network/protocol168/state_info.h"
#include "network/protocol168/terrain.h"
#include "network/protocol168/tool_actions.h"
#include "network/protocol168/ugc.h"
#include "network/protocol168/weapons.h"
#include "network/protocol168/world_update.h"
#include "world/map/vxl_map.h"

namespace {

using namespace quarrion::network;

void decode_all(std::span<const std::uint8_t> packet) {
    std::string error;
    decode_protocol168_server_datagram(packet, error);
    decode_protocol168_initial_info(packet, error);
    decode_protocol168_state_info(packet, error);
    decode_protocol168_skybox_info(packet, error);
    decode_weapon_packet(packet);
    decode_runtime_packet(packet);
    decode_terrain_packet(packet);
    decode_tool_action_packet(packet);
    decode_ugc_control_packet(packet);
    Protocol168Roster roster;
    roster.apply(packet, &error);
    const auto rows = decode_world_update_weapon_rows(packet);
    decode_world_update_tail(packet, rows.tail_offset);
    for (const auto& row : rows.rows)
        roster.update_world_state(row, 1, false);
}

void run_session(std::span<const std::uint8_t> stream) {
    Protocol168SessionConfig config;
    config.player_name = "Fuzz";
    config.session_ticket = {1, 2, 3};
    Protocol168Session session(config);
    session.connected();
    std::size_t at = 0;
    while (stream.size() - at >= 2) {
        const std::size_t length = stream[at] | (stream[at + 1] << 8);
        at += 2;
        const std::size_t take = std::min(length, stream.size() - at);
        session.ingest(stream.subspan(at, take));
        at += take;
        if (session.bootstrap_ready()) {
            session.take_map();
            session.take_deferred_runtime_packets();
        }
    }
}

std::vector<std::uint8_t> flat_map() {
    std::vector<std::uint8_t> base;
    base.reserve(512u * 512u * 8u);
    for (std::size_t i = 0; i < 512u * 512u; ++i)
        base.insert(base.end(), {0, 200, 200, 0, 1, 2, 3, 4});
    return base;
}

void run_map_records(std::span<const std::uint8_t> records) {
    // Read-only after its first use; built once so that runs stay fast.
    static const std::vector<std::uint8_t> base = flat_map();
    std::string error;
    protocol168_apply_map_records(base, records, error);
    decode_full_map_records(records, error);
    split_full_vxl(records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            decode_all(rest);
            break;
        case 1:
            run_session(rest);
            break;
        default:
            run_map_records(rest);
            break;
    }
    return 0;
}
