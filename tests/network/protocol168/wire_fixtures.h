#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Wire bytes written straight from the protocol 168 layouts, for the tests
// and the test server. Nothing here calls the client's encoders, so that a
// fault on one side cannot hide a fault on the other.
namespace quarrion::testing::wire {

using Bytes = std::vector<std::uint8_t>;

void u8(Bytes& out, std::uint8_t value);
void u16(Bytes& out, std::uint16_t value);
void u32(Bytes& out, std::uint32_t value);
void f32(Bytes& out, float value);
void text(Bytes& out, const std::string& value);  // bytes and a NUL
Bytes cat(std::initializer_list<Bytes> parts);

// Server datagram: prefix and a literal-only LZF stream.
Bytes lzf_literal_stream(const Bytes& packet);
Bytes server_datagram(const Bytes& packet, char prefix = '0');
// Client datagram body unmasked with the ticket (the '0' prefix removed).
Bytes unmask_client_datagram(const Bytes& datagram, const Bytes& key);

struct InitialInfoFixture {
    std::string server_name = "Loopback Test Server";
    std::string map_name = "Test Plains";
    std::string map_identity_text = "TestPlains";
    std::uint32_t map_identity_code = 0x01020304;
    std::uint8_t mode_key = 3;
    std::uint8_t ugc_role = 0;
    std::uint16_t query_port = 27015;
    std::array<std::uint8_t, 11> header_flags{1, 0, 1, 9, 0, 0, 0, 0, 0, 0, 1};
    std::string class_rules_name = "rules";
    std::array<std::uint8_t, 3> rules_flags{1, 0, 1};
    std::uint16_t rules_scale_word = 0x0040;   // 1.0
    std::uint16_t block_health_word = 0x0080;  // 2.0
    Bytes class_rule_ids{1, 2};
    Bytes excluded_class_ids{5};
    std::vector<std::uint16_t> movement_words{0x0040, 0x0060};  // 1.0, 1.5
    std::vector<std::array<std::uint8_t, 4>> ground_rows{{10, 20, 30, 200}};
    std::uint8_t ugc_mode = 0;
    bool with_flight = false;
    std::uint8_t flight_version = 2;
    std::uint8_t flight_policy = 5;
    std::uint16_t flight_amount = 320;
    std::array<std::uint16_t, 6> flight_rates{64, 128, 192, 256, 320, 384};
    std::array<std::uint16_t, 2> flight_tuning{512, 1024};
};
Bytes initial_info(const InitialInfoFixture& fixture);

// StateData with a fixed environment, two teams and the given prefab names.
Bytes state_data(std::uint8_t player_id, const std::vector<std::string>& prefab_names = {"bunker"});
Bytes skybox_data(const std::string& name);
// CreatePlayer(28) facing +x, at (128, 129, 230) unless a position is given.
Bytes create_player(std::uint8_t player_id, std::uint8_t team, std::uint8_t class_id,
                    const std::string& name, const Bytes& loadout,
                    std::array<float, 3> position = {128.0f, 129.0f, 230.0f});
Bytes map_data_validation(std::uint32_t crc);
Bytes play_sound(std::uint8_t sound);

// Runtime and terrain packets of a live match, field by field.
Bytes set_color(std::uint8_t player_id, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
Bytes block_build(std::uint32_t sequence, std::uint8_t player_id, std::int16_t x, std::int16_t y,
                  std::int16_t z, std::uint8_t block_type);
Bytes paint_block(std::uint32_t sequence, std::int16_t x, std::int16_t y, std::int16_t z,
                  std::uint8_t red, std::uint8_t green, std::uint8_t blue);
Bytes block_line(std::uint32_t sequence, std::uint8_t player_id, std::array<std::int16_t, 3> start,
                 std::array<std::int16_t, 3> end);
// Damage(37): damage in quarter units, position as floats.
Bytes damage(std::uint8_t player_id, std::uint8_t kind, std::uint8_t quarters, std::uint8_t face,
             bool collapse, std::uint8_t seed, std::array<float, 3> position);
Bytes kill_action(std::uint8_t victim, std::uint8_t killer, std::uint8_t kind);
Bytes chat_message(std::uint8_t player_id, std::uint8_t type, const std::string& message);
// MinimapBillboard(41) with the label "a"; CreateEntity(21) of a kind, team
// 2, owner 3, at cell 256 on every axis and standing still.
Bytes minimap_billboard(std::uint16_t id);
Bytes create_entity(std::uint16_t id, std::uint8_t kind);
Bytes chunk(std::uint8_t id, std::uint8_t percent, const Bytes& payload);
// One player row of WorldUpdate(2): a living player (health 100) standing
// still and holding the tool.
struct WorldRowFixture {
    std::uint8_t player_id = 0;
    std::array<float, 3> position{};
    std::array<float, 3> orientation{1.0f, 0.0f, 0.0f};
    std::uint8_t tool = 255;
};
// WorldUpdate(2) at a server loop with these rows and no entities or turrets.
Bytes world_update(std::uint32_t loop, const std::vector<WorldRowFixture>& rows);

// A 512 x 512 VXL: one coloured top span per column at a height that varies
// gently, and one column reaching the bottom row so that the deepest span
// byte is 239. `seed` changes the colours.
Bytes generated_vxl(std::uint32_t seed = 0);
// The same column of generated_vxl as a record: x, y and its bytes.
Bytes column_record(std::uint32_t x, std::uint32_t y, std::uint8_t top, std::uint32_t color);
// Full ordered MapSync records of a whole VXL.
Bytes full_records(const Bytes& vxl);
Bytes zlib_compress(const Bytes& bytes);
std::uint32_t crc32_of(const Bytes& bytes);

// MapSyncStart, chunks of at most 1,024 bytes with rising percentages, and
// MapSyncEnd.
std::vector<Bytes> map_sync_packets(const Bytes& compressed);

}  // namespace quarrion::testing::wire

namespace quarrion::network {

// Byte strings joined, for the packet tests that build packets piecewise.
inline std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                           const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace quarrion::network
