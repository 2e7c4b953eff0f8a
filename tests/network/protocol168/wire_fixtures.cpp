#include "tests/network/protocol168/wire_fixtures.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace quarrion::testing::wire {

namespace layout = quarrion::stand_in::wire;

InitialInfoFixture::InitialInfoFixture() {
    mode_strings = {"ctf", "mode-b", "", "mode-d", "e"};
    server_name = "Loopback Test Server";
    map_name = "Test Plains";
    map_identity_text = "TestPlains";
    map_identity_code = 0x01020304;
    mode_key = 3;
    query_port = 27015;
    header_flags = {1, 0, 1, 9, 0, 0, 0, 0, 0, 0, 1};
    block_health = 2.0;
    class_rule_ids = {1, 2};
    excluded_class_ids = {5};
    movement_multipliers = {1.0, 1.5};
    prefab_sets = {0xAA, 0xBB};  // skipped by the client
    ground_rows = {{10, 20, 30, 200}};
    ground_terminator = 0x77;  // any value
    combat_flags = {1, 0, 9, 9};
}

Bytes initial_info(const InitialInfoFixture& fixture) {
    return layout::initial_info(fixture);
}

Bytes state_data(std::uint8_t player_id, const std::vector<std::string>& prefab_names,
                 bool map_ended, const MatchStateFixture& match) {
    layout::StateDataFields f;
    f.player_id = player_id;
    f.fog = {30, 20, 10};
    f.gravity = 1.0;
    f.light_1 = {3, 2, 1};
    f.light_vector_1 = {1.0, -1.0, 0.5};
    f.light_2 = {6, 5, 4};
    f.light_vector_2 = {0.0, 8.0, -8.0};
    f.light_3 = {9, 8, 7};
    f.light_scalar_1 = 0.25;
    f.light_scalar_2 = 1.0;
    f.mode_fields = match.mode_fields;
    f.teams = match.teams;
    f.options = 0x03;
    f.prefab_names = prefab_names;
    f.map_ended = map_ended;
    // One entity: every prefix byte 0x11, one integer and one float property.
    layout::EntityFields entity;
    entity.id = 0x1111;
    entity.kind = entity.team = entity.owner = entity.face = 0x11;
    // Fractions travel as 16-bit words of 64 steps per unit, so 0x1111 (4369) stands for 68.265625
    // and goes out as two bytes of 0x11. The float property 0x2222 / 64 works the same way.
    const double word = 0x1111 / 64.0;
    entity.position = entity.velocity = entity.color = {word, word, word};
    entity.yaw = entity.extra_value = entity.timer = word;
    entity.ints = {0x22222222};
    entity.floats = {0x2222 / 64.0};
    f.entities = {entity};
    f.screenshot_points = {{1.0, 2.0, 3.0}};
    return layout::state_data(f);
}

Bytes create_player(std::uint8_t player_id, std::uint8_t team, std::uint8_t class_id,
                    const std::string& name, const Bytes& loadout, std::array<float, 3> position) {
    layout::CreatePlayerFields f;
    f.player_id = player_id;
    f.team = team;
    f.class_id = class_id;
    f.name = name;
    f.loadout = loadout;
    f.position = {position[0], position[1], position[2]};
    return layout::create_player(f);
}

Bytes ugc_objectives(std::uint8_t mode,
                     const std::vector<std::pair<std::string, std::uint32_t>>& rows) {
    // The braces list two bytes, the packet number and the mode; parentheses would make 68 bytes
    // that all hold the mode.
    Bytes packet{68, mode};
    u32(packet, static_cast<std::uint32_t>(rows.size()));
    for (const auto& [key, count] : rows) {
        text(packet, key);
        u32(packet, count);
    }
    return packet;
}

Bytes create_entity(std::uint16_t id, std::uint8_t kind) {
    layout::EntityFields entity;
    entity.id = id;
    entity.kind = kind;
    entity.team = 2;
    entity.owner = 3;
    entity.position = {256.0, 256.0, 256.0};
    entity.face = 4;
    return layout::create_entity(entity);
}

Bytes world_update(std::uint32_t loop, const std::vector<WorldRowFixture>& rows) {
    std::vector<layout::PlayerRowFields> fields;
    for (const WorldRowFixture& row : rows) {
        layout::PlayerRowFields f;
        f.player_id = row.player_id;
        f.position = row.position;
        f.orientation = row.orientation;
        f.applied_loop = static_cast<std::int32_t>(loop);
        f.tool = row.tool;
        f.state_flags = row.state_flags;
        f.action_flags = row.action_flags;
        f.jetpack_fuel = 100.0;
        fields.push_back(f);
    }
    return layout::world_update(loop, fields);
}

namespace {

void append_column(Bytes& out, std::uint8_t top, std::uint32_t color) {
    // One span, N = 0: S = E = top, one colour entry (B, G, R, shade).
    out.insert(out.end(), {0, top, top, 0});
    // Lowest byte first: 0x406080 goes out as 0x80, 0x60, 0x40 and then the shade 0x7F; the top
    // byte of the number is dropped.
    out.insert(out.end(), {static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
                           static_cast<std::uint8_t>(color >> 16), 0x7F});
}

// Steps of 32 cells raise the value by one and wrap at 16, so it stays within 200 to 215: cell
// (100, 40) gives 200 + 3 + 1 = 204. Only the corner column leaves that range.
std::uint8_t column_top(std::uint32_t x, std::uint32_t y) {
    if (x == 0 && y == 0) return 239;
    return static_cast<std::uint8_t>(200 + ((x / 32 + y / 32) % 16));
}

}  // namespace

Bytes generated_vxl(std::uint32_t seed) {
    // Every test server's handshake sends one: a process makes each map once
    // (a column at a time is slow in the sanitised build) and hands out
    // copies.
    static std::mutex mutex;
    static std::map<std::uint32_t, Bytes> made;
    // Held while a map is being made, so that a second caller for the same seed waits and then
    // finds it instead of making it again.
    const std::lock_guard lock(mutex);
    if (const auto it = made.find(seed); it != made.end()) return it->second;
    Bytes out;
    out.reserve(512 * 512 * 8);
    // Row by row with x fastest, eight bytes a column, which fills the reserved 2 MiB exactly. The
    // mixed-in value is 0 to 15 and changes only the blue byte: x 5, y 3, seed 1 gives 0x406087.
    // Seeds with equal low four bits therefore make equal maps.
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 0; x < 512; ++x)
            append_column(out, column_top(x, y), 0x406080 + ((x ^ y ^ seed) & 0x0F));
    return made.emplace(seed, std::move(out)).first->second;
}

Bytes column_record(std::uint32_t x, std::uint32_t y, std::uint8_t top, std::uint32_t color) {
    Bytes out;
    u32(out, x);
    u32(out, y);
    append_column(out, top, color);
    return out;
}

Bytes full_records(const Bytes& vxl) {
    // Keeps one map only, so alternating between two maps works the records out each time. When
    // the throw below happens, the memo still holds its earlier input and result, because it
    // stores them after the work is done.
    static LastBytesMemo<> memo;
    return memo(vxl, [](const Bytes& map) {
        std::optional<Bytes> records = layout::full_map_records(map);
        if (!records) throw std::runtime_error("full_records needs a whole 512 x 512 VXL");
        return std::move(*records);
    });
}

}  // namespace quarrion::testing::wire
