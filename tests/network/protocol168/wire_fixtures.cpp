#include "tests/network/protocol168/wire_fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace quarrion::testing::wire {

void u8(Bytes& out, std::uint8_t value) {
    out.push_back(value);
}
void u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void u32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void f32(Bytes& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    u32(out, bits);
}
void text(Bytes& out, const std::string& value) {
    out.insert(out.end(), value.begin(), value.end());
    out.push_back(0);
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes lzf_literal_stream(const Bytes& packet) {
    Bytes out;
    for (std::size_t at = 0; at < packet.size(); at += 32) {
        const std::size_t run = std::min<std::size_t>(32, packet.size() - at);
        out.push_back(static_cast<std::uint8_t>(run - 1));
        out.insert(out.end(), packet.begin() + static_cast<std::ptrdiff_t>(at),
                   packet.begin() + static_cast<std::ptrdiff_t>(at + run));
    }
    return out;
}

Bytes server_datagram(const Bytes& packet, char prefix) {
    Bytes out{static_cast<std::uint8_t>(prefix)};
    const Bytes body = lzf_literal_stream(packet);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes unmask_client_datagram(const Bytes& datagram, const Bytes& key) {
    Bytes out;
    for (std::size_t i = 1; i < datagram.size(); ++i)
        out.push_back(key.empty()
                          ? datagram[i]
                          : static_cast<std::uint8_t>(datagram[i] ^ key[(i - 1) % key.size()]));
    return out;
}

Bytes initial_info(const InitialInfoFixture& f) {
    Bytes out{114};
    for (const char* mode : {"ctf", "mode-b", "", "mode-d", "e"})
        text(out, mode);
    text(out, f.map_name);
    text(out, f.map_identity_text);
    u32(out, f.map_identity_code);
    u8(out, f.mode_key);
    u8(out, f.ugc_role);
    u16(out, f.query_port);
    out.insert(out.end(), f.header_flags.begin(), f.header_flags.end());
    text(out, f.class_rules_name);
    out.insert(out.end(), f.rules_flags.begin(), f.rules_flags.end());
    u16(out, f.rules_scale_word);
    u16(out, f.block_health_word);
    u8(out, static_cast<std::uint8_t>(f.class_rule_ids.size()));
    out.insert(out.end(), f.class_rule_ids.begin(), f.class_rule_ids.end());
    u8(out, static_cast<std::uint8_t>(f.excluded_class_ids.size()));
    out.insert(out.end(), f.excluded_class_ids.begin(), f.excluded_class_ids.end());
    u8(out, static_cast<std::uint8_t>(f.movement_words.size()));
    for (const std::uint16_t word : f.movement_words)
        u16(out, word);
    u8(out, 2);  // prefab sets, skipped by the client
    u8(out, 0xAA);
    u8(out, 0xBB);
    u8(out, 1);  // player score visible
    text(out, f.server_name);
    u8(out, static_cast<std::uint8_t>(f.ground_rows.size()));
    for (const auto& row : f.ground_rows)
        out.insert(out.end(), row.begin(), row.end());
    u8(out, 0x77);  // terminator, any value
    for (const std::uint8_t b : {1, 0, 9, 9})
        u8(out, b);
    u8(out, f.ugc_mode);
    if (f.with_flight) {
        for (const char c : std::string("QVFP"))
            u8(out, static_cast<std::uint8_t>(c));
        u8(out, f.flight_version);
        u8(out, f.flight_policy);
        u16(out, f.flight_amount);
        for (const std::uint16_t rate : f.flight_rates)
            u16(out, rate);
        if (f.flight_version == 2)
            for (const std::uint16_t tuning : f.flight_tuning)
                u16(out, tuning);
    }
    return out;
}

Bytes state_data(std::uint8_t player_id, const std::vector<std::string>& prefab_names) {
    Bytes out{45, player_id};
    for (const std::uint8_t b : {10, 20, 30})
        u8(out, b);    // fog, wire order
    u16(out, 0x0040);  // gravity 1.0
    for (const std::uint8_t b : {1, 2, 3})
        u8(out, b);
    for (const std::uint16_t w : {0x0040, 0x8040, 0x0020})
        u16(out, w);
    for (const std::uint8_t b : {4, 5, 6})
        u8(out, b);
    for (const std::uint16_t w : {0x0000, 0x0200, 0x8200})
        u16(out, w);
    for (const std::uint8_t b : {7, 8, 9})
        u8(out, b);
    u16(out, 0x0010);  // 0.25
    u16(out, 0x0040);  // 1.0
    for (const std::uint8_t b : {1, 2, 3})
        u8(out, b);  // mode fields
    text(out, "Blue");
    for (const std::uint8_t b : {0xFF, 0, 0})
        u8(out, b);
    u32(out, 12);
    u8(out, 0x81);
    u8(out, 2);
    u8(out, 0);
    u8(out, 1);
    text(out, "Green");
    for (const std::uint8_t b : {0, 0xFF, 0})
        u8(out, b);
    u32(out, static_cast<std::uint32_t>(-3));
    u8(out, 0x02);
    u8(out, 1);
    u8(out, 3);
    u8(out, 0x03);  // options
    u16(out, static_cast<std::uint16_t>(prefab_names.size()));
    for (const std::string& name : prefab_names)
        text(out, name);
    u16(out, 1);  // one entity: 30 bytes, A = 1, B = 1, third byte
    out.insert(out.end(), 30, 0x11);
    u8(out, 1);
    u8(out, 1);
    u8(out, 0);
    out.insert(out.end(), 6, 0x22);
    u8(out, 1);
    for (const std::uint16_t w : {0x0040, 0x0080, 0x00C0})
        u16(out, w);
    u8(out, 0);
    u8(out, 0);  // map not ended
    return out;
}

Bytes skybox_data(const std::string& name) {
    Bytes out{51};
    text(out, name);
    return out;
}

Bytes create_player(std::uint8_t player_id, std::uint8_t team, std::uint8_t class_id,
                    const std::string& name, const Bytes& loadout, std::array<float, 3> position) {
    Bytes out{28, player_id, 0, class_id, team, 0, 0};
    for (const float v : position)
        u16(out, static_cast<std::uint16_t>(std::lround(v * 64.0f)));
    for (const std::uint16_t w : {0x0040, 0x0000, 0x0000})
        u16(out, w);  // facing +x
    text(out, name);
    u8(out, static_cast<std::uint8_t>(loadout.size()));
    out.insert(out.end(), loadout.begin(), loadout.end());
    u8(out, 0);
    return out;
}

Bytes map_data_validation(std::uint32_t crc) {
    Bytes out{60};
    u32(out, crc);
    return out;
}

Bytes play_sound(std::uint8_t sound) {
    return {23, sound, 1, 2, 3};
}

Bytes set_color(std::uint8_t player_id, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return {11, player_id, blue, green, red};
}

Bytes block_build(std::uint32_t sequence, std::uint8_t player_id, std::int16_t x, std::int16_t y,
                  std::int16_t z, std::uint8_t block_type) {
    Bytes out{32};
    u32(out, sequence);
    u8(out, player_id);
    u16(out, static_cast<std::uint16_t>(x));
    u16(out, static_cast<std::uint16_t>(y));
    u16(out, static_cast<std::uint16_t>(z));
    u8(out, block_type);
    return out;
}

Bytes paint_block(std::uint32_t sequence, std::int16_t x, std::int16_t y, std::int16_t z,
                  std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    Bytes out{7};
    u32(out, sequence);
    u16(out, static_cast<std::uint16_t>(x));
    u16(out, static_cast<std::uint16_t>(y));
    u16(out, static_cast<std::uint16_t>(z));
    out.insert(out.end(), {blue, green, red});
    return out;
}

Bytes block_line(std::uint32_t sequence, std::uint8_t player_id, std::array<std::int16_t, 3> start,
                 std::array<std::int16_t, 3> end) {
    Bytes out{40};
    u32(out, sequence);
    u8(out, player_id);
    for (std::int16_t v : start)
        u16(out, static_cast<std::uint16_t>(v));
    for (std::int16_t v : end)
        u16(out, static_cast<std::uint16_t>(v));
    return out;
}

Bytes damage(std::uint8_t player_id, std::uint8_t kind, std::uint8_t quarters, std::uint8_t face,
             bool collapse, std::uint8_t seed, std::array<float, 3> position) {
    Bytes out{37,  player_id, kind, quarters, face, static_cast<std::uint8_t>(collapse ? 1 : 0),
              seed};
    u16(out, 0xFFFF);  // no entity
    for (float v : position)
        f32(out, v);
    return out;
}

Bytes kill_action(std::uint8_t victim, std::uint8_t killer, std::uint8_t kind) {
    return {46, victim, killer, kind, 5, 0, 0, 1};
}

Bytes chat_message(std::uint8_t player_id, std::uint8_t type, const std::string& message) {
    Bytes out{49, player_id, type};
    text(out, message);
    return out;
}

Bytes minimap_billboard(std::uint16_t id) {
    Bytes out{41};
    u16(out, id);
    out.push_back(1);
    for (int i = 0; i < 3; ++i)
        out.push_back(9);
    for (int i = 0; i < 3; ++i)
        u16(out, 0);
    out.push_back('a');
    out.push_back(0);
    out.push_back(0);
    return out;
}

Bytes create_entity(std::uint16_t id, std::uint8_t kind) {
    Bytes out{21};
    u16(out, id);
    out.push_back(kind);
    out.push_back(2);
    out.push_back(3);
    for (int i = 0; i < 3; ++i)
        u16(out, static_cast<std::uint16_t>(256 * 64));
    for (int i = 0; i < 3 + 1 + 3 + 1; ++i)
        u16(out, 0);
    out.push_back(4);
    u16(out, 0);
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
    return out;
}

Bytes chunk(std::uint8_t id, std::uint8_t percent, const Bytes& payload) {
    Bytes out{id, percent};
    u16(out, static_cast<std::uint16_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes world_update(std::uint32_t loop, const std::vector<WorldRowFixture>& rows) {
    Bytes out{2};
    u32(out, loop);
    u16(out, static_cast<std::uint16_t>(rows.size()));
    for (const WorldRowFixture& row : rows) {
        out.push_back(row.player_id);
        for (const std::array<float, 3>& vector :
             {row.position, row.orientation, std::array<float, 3>{}})
            for (const float v : vector)
                f32(out, v);
        u16(out, 0);                                      // aux word
        u32(out, loop);                                   // applied loop count
        u16(out, 100);                                    // health
        out.insert(out.end(), {0, 0, 0, row.tool, 255});  // movement, action, state, tool, pickup
        u16(out, 0x1900);                                 // jetpack fuel 100.0
        u16(out, 0);
        u16(out, 0);
    }
    u16(out, 0);  // no entities
    u16(out, 0);  // no turrets
    return out;
}

namespace {

void append_column(Bytes& out, std::uint8_t top, std::uint32_t color) {
    // One span, N = 0: S = E = top, one colour entry (B, G, R, shade).
    out.insert(out.end(), {0, top, top, 0});
    out.insert(out.end(), {static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
                           static_cast<std::uint8_t>(color >> 16), 0x7F});
}

std::uint8_t column_top(std::uint32_t x, std::uint32_t y) {
    if (x == 0 && y == 0) return 239;
    return static_cast<std::uint8_t>(200 + ((x / 32 + y / 32) % 16));
}

}  // namespace

Bytes generated_vxl(std::uint32_t seed) {
    Bytes out;
    out.reserve(512 * 512 * 8);
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 0; x < 512; ++x)
            append_column(out, column_top(x, y), 0x406080 + ((x ^ y ^ seed) & 0x0F));
    return out;
}

Bytes column_record(std::uint32_t x, std::uint32_t y, std::uint8_t top, std::uint32_t color) {
    Bytes out;
    u32(out, x);
    u32(out, y);
    append_column(out, top, color);
    return out;
}

Bytes full_records(const Bytes& vxl) {
    // generated_vxl columns are 8 bytes each.
    if (vxl.size() != 512u * 512u * 8u)
        throw std::runtime_error("full_records needs generated_vxl");
    Bytes out;
    out.reserve(vxl.size() * 2);
    for (std::uint32_t i = 0; i < 512u * 512u; ++i) {
        u32(out, i % 512);
        u32(out, i / 512);
        out.insert(out.end(), vxl.begin() + i * 8, vxl.begin() + i * 8 + 8);
    }
    return out;
}

Bytes zlib_compress(const Bytes& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    out.resize(size);
    return out;
}

std::uint32_t crc32_of(const Bytes& bytes) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<Bytes> map_sync_packets(const Bytes& compressed) {
    std::vector<Bytes> out{{55}};
    for (std::size_t at = 0; at < compressed.size(); at += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, compressed.size() - at);
        const auto percent = static_cast<std::uint8_t>((at + n) * 100 / compressed.size());
        out.push_back(chunk(57, percent,
                            Bytes(compressed.begin() + static_cast<std::ptrdiff_t>(at),
                                  compressed.begin() + static_cast<std::ptrdiff_t>(at + n))));
    }
    out.push_back({59});
    return out;
}

}  // namespace quarrion::testing::wire
