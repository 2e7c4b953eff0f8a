// Feeds hostile server input to the runtime side of the protocol 168 client:
// the first byte picks the target (modulo 3). 0: every runtime, terrain,
// tool-action and UGC control decoder on the rest; 1: the rest as packets (a
// 2-byte length before each) applied by a terrain replica over a small world,
// with the owner's block cost of each; 2: the rest as one weapon action and
// the fields of its wire context, through the weapon action adapter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/tool_actions.h"
#include "network/protocol168/packets/ugc.h"
#include "network/protocol168/packets/weapon_action_adapter.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "world/map/vxl_map.h"

namespace {

using namespace quarrion;

void decode_all(std::span<const std::uint8_t> packet) {
    network::decode_runtime_packet(packet);
    network::decode_terrain_packet(packet);
    network::decode_tool_action_packet(packet);
    network::decode_ugc_control_packet(packet);
}

world::VxlMap small_world() {
    world::VxlMap map;
    for (std::uint32_t x = 0; x < 40; ++x)
        for (std::uint32_t y = 0; y < 40; ++y)
            for (std::uint32_t z = 200; z < 240; ++z)
                map.set_voxel(x, y, z,
                              {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9, 255});
    for (std::uint32_t z = 150; z < 200; ++z)
        map.set_voxel(20, 20, z, {1, 2, 3, 255});
    return map;
}

// One working map for every run, so a run costs what its packets do rather
// than a fresh 512 x 512 map: after each run the columns it edited are copied
// back from the base.
class WorkingMap {
public:
    WorkingMap() : base(small_world()), map(base) { map.begin_edit_log(); }
    world::VxlMap& get() { return map; }
    void restore() { map.revert_edits(base); }

private:
    const world::VxlMap base;
    world::VxlMap map;
};

void run_replica(std::span<const std::uint8_t> stream) {
    static WorkingMap working;
    world::VxlMap& map = working.get();
    network::Protocol168TerrainReplica replica(map, 1.0f, !stream.empty() && (stream[0] & 1),
                                               !stream.empty() && (stream[0] & 2));
    std::size_t at = stream.empty() ? 0 : 1;
    while (stream.size() - at >= 2) {
        const std::size_t length = stream[at] | (stream[at + 1] << 8);
        at += 2;
        const std::size_t take = std::min(length, stream.size() - at);
        const auto packet = stream.subspan(at, take);
        at += take;
        const auto result = replica.apply(packet);
        network::confirmed_owner_block_cost(packet, result, 3);
        if (!packet.empty() && packet[0] == 0) {
            const network::ColoredTerrainCell cell{
                packet.size() > 1 ? packet[1] : 0u, 20, 199, {1, 1, 1, 255}};
            replica.expect_owner_build_colors(static_cast<std::int32_t>(take), 3,
                                              std::span(&cell, 1));
        }
    }
    replica.take_dirty_chunks();
    replica.take_falling_components();
    replica.take_impact_events();
    working.restore();
}

template <typename T>
T take(std::span<const std::uint8_t>& in) {
    T value{};
    const std::size_t n = std::min(sizeof(T), in.size());
    std::memcpy(&value, in.data(), n);
    in = in.subspan(n);
    return value;
}

void run_adapter(std::span<const std::uint8_t> in) {
    world::WeaponAction action;
    action.kind = static_cast<world::WeaponActionKind>(take<std::uint8_t>(in));
    action.tool = take<std::uint8_t>(in);
    action.seed = take<std::uint8_t>(in);
    action.argument = take<std::uint8_t>(in);
    action.value = take<double>(in);
    network::WeaponActionWireContext context;
    context.sequence = take<std::uint32_t>(in);
    context.player_id = take<std::uint8_t>(in);
    for (float& v : context.position)
        v = take<float>(in);
    for (float& v : context.velocity)
        v = take<float>(in);
    context.yaw = take<float>(in);
    const std::size_t cells = take<std::uint8_t>(in) % 16;
    for (std::size_t i = 0; i < cells; ++i)
        context.cells.push_back(
            {take<std::int16_t>(in), take<std::int16_t>(in), take<std::int16_t>(in)});
    context.prefab.assign(reinterpret_cast<const char*>(in.data()), in.size());
    const auto encoded = network::encode_weapon_action(action, context);
    // Whatever the adapter sends must decode again.
    for (const auto& packet : encoded.packets) {
        network::decode_tool_action_packet(packet);
        network::decode_terrain_packet(packet);
    }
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
            run_replica(rest);
            break;
        default:
            run_adapter(rest);
            break;
    }
    return 0;
}
