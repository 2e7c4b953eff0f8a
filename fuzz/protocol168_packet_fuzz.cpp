// Feeds hostile server input to the protocol 168 client: the first byte picks
// the target (modulo 3). 0: every packet decoder on the rest; 1: the rest as a
// series of datagrams (a 2-byte length before each) for a handshake session
// that has sent its hello; 2: the rest as MapSync records over a flat stock
// map and as a full snapshot.
// Building a whole 512 x 512 map costs about a third of a second in this
// instrumented build, against microseconds for everything before it. So every
// stream runs through a session without a local stock map, and one in
// whole_map_period of those that reach an InitialInfo runs again with one (a
// flat map under the seeds' map name), which an overlay MapSync turns into the
// session's map before its state and players arrive. Likewise the records are
// read on their own, and one in whole_map_period of the sets that read whole
// is laid over the flat map and, as a full ordered snapshot, loaded again. The
// first one of a process always takes the whole path, so replaying one saved
// input reproduces it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "network/protocol168/connection/map_transfer.h"
#include "network/protocol168/connection/session.h"
#include "network/protocol168/framing.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/initial_info.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/state_info.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/tool_actions.h"
#include "network/protocol168/packets/ugc.h"
#include "network/protocol168/packets/weapons.h"
#include "network/protocol168/packets/world_update.h"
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

constexpr unsigned whole_map_period = 512;

constexpr const char* stock_map_name = "TestPlains";

// One coloured cell on the bottom row of every column: the shallowest map
// that a local stock map may be.
std::vector<std::uint8_t> flat_map() {
    std::vector<std::uint8_t> base;
    base.reserve(512u * 512u * 8u);
    for (std::size_t i = 0; i < 512u * 512u; ++i)
        base.insert(base.end(), {0, 239, 239, 0, 1, 2, 3, 4});
    return base;
}

// Read-only after its first use; built once so that runs stay fast.
const std::vector<std::uint8_t>& flat_base() {
    static const std::vector<std::uint8_t> base = flat_map();
    return base;
}

// The folder of the local stock maps, holding the flat map under the seeds'
// map name; made on first use and removed when the process exits.
const std::filesystem::path& stock_maps_folder() {
    static const quarrion::fuzzing::ScratchFolder scratch("quarrion-protocol168-fuzz");
    static const bool written = [] {
        std::ofstream out(scratch.folder / (std::string(stock_map_name) + ".vxl"),
                          std::ios::binary);
        const auto& base = flat_base();
        out.write(reinterpret_cast<const char*>(base.data()),
                  static_cast<std::streamsize>(base.size()));
        return static_cast<bool>(out);
    }();
    if (!written) std::abort();
    return scratch.folder;
}

// Whether the stream got as far as an InitialInfo.
bool run_session(std::span<const std::uint8_t> stream, const std::filesystem::path& stock_maps) {
    Protocol168SessionConfig config;
    config.player_name = "Fuzz";
    config.session_ticket = {1, 2, 3};
    config.stock_maps_folder = stock_maps;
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
    return session.initial_info() != nullptr;
}

void run_sessions(std::span<const std::uint8_t> stream) {
    static unsigned informed_sessions = 0;
    if (run_session(stream, {}) && informed_sessions++ % whole_map_period == 0)
        run_session(stream, stock_maps_folder());
}

void run_map_records(std::span<const std::uint8_t> records) {
    std::string error;
    decode_full_map_records(records, error);
    decode_full_map_records(std::vector<std::uint8_t>(records.begin(), records.end()), error);
    split_full_vxl(records);
    // Without a base the overlay stops after reading the records, at the base.
    overlay_map_records_vxl({}, records, error);
    if (error != "local map base is not a 512x512 VXL") return;
    static unsigned whole_record_sets = 0;
    if (whole_record_sets++ % whole_map_period != 0) return;
    const bool applied = protocol168_apply_map_records(flat_base(), records, error).has_value();
    // The same map as a full ordered snapshot, each column behind its x and
    // y, must load exactly when the overlay did.
    const auto vxl = overlay_map_records_vxl(flat_base(), records, error);
    const auto columns = vxl ? split_full_vxl(*vxl) : std::nullopt;
    if (!columns) return;
    std::vector<std::uint8_t> snapshot;
    snapshot.reserve(vxl->size() + columns->columns.size() * 8);
    for (std::size_t i = 0; i < columns->columns.size(); ++i) {
        for (const std::size_t coordinate : {i % 512, i / 512})
            for (int shift = 0; shift < 32; shift += 8)
                snapshot.push_back(static_cast<std::uint8_t>(coordinate >> shift));
        const VxlColumns::Range& range = columns->columns[i];
        snapshot.insert(snapshot.end(), vxl->begin() + static_cast<std::ptrdiff_t>(range.start),
                        vxl->begin() + static_cast<std::ptrdiff_t>(range.end));
    }
    if (decode_full_map_records(std::move(snapshot), error).has_value() != applied) std::abort();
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
            run_sessions(rest);
            break;
        default:
            run_map_records(rest);
            break;
    }
    return 0;
}
