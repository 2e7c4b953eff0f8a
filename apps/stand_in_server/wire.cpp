/*
 * Builds the server's packets as plain byte vectors. Small writers append one value each to a
 * caller's buffer, low byte first for the multi-byte numbers, and the packet builders put an id
 * byte in front and call the writers in wire order. The fields carry no tags, so the order of the
 * statements is itself the format. A finished packet can then be wrapped by server_datagram, while
 * unmask_client_datagram takes the mask off traffic coming the other way. Maps have their own
 * path: expansion into records, zlib compression and cutting into chunks. Nothing is kept between
 * calls.
 */
#include "apps/stand_in_server/wire.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "network/protocol168/packet_ids.h"

namespace quarrion::stand_in::wire {

namespace packet_id = network::protocol168_packet_id;

void u8(Bytes& out, std::uint8_t value) {
    out.push_back(value);
}
// Low byte first, whatever the host's own byte order: 0x1234 goes out as 34 12.
void u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void u32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Sends the bit pattern of the float unchanged through u32. The memcpy is the defined way to read
// those bits; a pointer cast would break the aliasing rules.
void f32(Bytes& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    u32(out, bits);
}
// The top bit is the sign and the other 15 bits are the magnitude, so this is not two's
// complement. 1.5 becomes 96 (0x0060) and -1.5 becomes 0x8060. Resolution is 1/64, and anything
// from about 511.98 upwards is held at 32767 instead of wrapping.
void fixed(Bytes& out, double value) {
    // Must come first: a NaN fails the comparison with 32767 below and would reach an integer cast
    // that is undefined for it. Infinities also become 0 here rather than the largest magnitude.
    if (!std::isfinite(value)) {
        u16(out, 0);
        return;
    }
    const double scaled = std::round(std::fabs(value) * 64.0);
    // The limit is tested while the number is still a double, because casting an out-of-range
    // double to an integer is undefined.
    const auto magnitude =
        scaled >= 32767.0 ? std::uint16_t{32767} : static_cast<std::uint16_t>(scaled);
    // The sign comes from the value before rounding, so a tiny negative such as -0.001 goes out as
    // 0x8000, a zero with the sign bit set.
    u16(out, value < 0.0 ? static_cast<std::uint16_t>(magnitude | 0x8000) : magnitude);
}
// No length is sent; the closing zero is the only end mark, so the value itself should hold no
// zero byte. An empty string is that one zero.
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

namespace {

// Three signed coordinates, two bytes each. The cast keeps the two's complement bits, so -1 goes
// out as FF FF, unlike a negative number written by fixed.
void cell(Bytes& out, const std::array<std::int16_t, 3>& at) {
    for (const std::int16_t v : at)
        u16(out, static_cast<std::uint16_t>(v));
}
// Takes red, green, blue and writes blue, green, red. Builders pass colours through here in the
// usual order and must not swap them beforehand.
void rgb_wire(Bytes& out, std::array<std::uint8_t, 3> rgb) {
    out.insert(out.end(), {rgb[2], rgb[1], rgb[0]});
}
void fixed3(Bytes& out, const std::array<double, 3>& values) {
    for (const double v : values)
        fixed(out, v);
}

}  // namespace

// Makes a valid LZF stream without compressing anything. A control byte below 32 announces a
// literal run of that value plus one bytes, so the packet is cut into runs of at most 32. A
// 70-byte packet gives runs of 32, 32 and 6 behind the control bytes 31, 31 and 5, 73 bytes in
// all. An empty packet gives an empty stream.
Bytes lzf_literal_stream(std::span<const std::uint8_t> packet) {
    Bytes out;
    // One control byte for each full run and one for a remainder. This is exact for 70 bytes (70 +
    // 2 + 1) and one byte too many when the size is a multiple of 32.
    out.reserve(packet.size() + packet.size() / 32 + 1);
    for (std::size_t at = 0; at < packet.size(); at += 32) {
        const std::size_t run = std::min<std::size_t>(32, packet.size() - at);
        // The loop condition keeps the run at 1 or more, so run - 1 stays within 0 to 31, the
        // range that marks a literal.
        out.push_back(static_cast<std::uint8_t>(run - 1));
        out.insert(out.end(), packet.begin() + static_cast<std::ptrdiff_t>(at),
                   packet.begin() + static_cast<std::ptrdiff_t>(at + run));
    }
    return out;
}

// The prefix stays outside the LZF stream, so a reader has to remove it before decoding the rest.
Bytes server_datagram(std::span<const std::uint8_t> packet, char prefix) {
    Bytes out{static_cast<std::uint8_t>(prefix)};
    const Bytes body = lzf_literal_stream(packet);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Drops the first byte without looking at it and XORs the rest with the key, repeated as often as
// needed. Only the mask is removed: the result is still in whatever form the client masked.
Bytes unmask_client_datagram(std::span<const std::uint8_t> datagram,
                             std::span<const std::uint8_t> key) {
    Bytes out;
    if (datagram.empty()) return out;
    out.reserve(datagram.size() - 1);
    // The key index is i - 1, so the key's first byte falls on the first byte after the prefix. An
    // empty key copies the body as it is, which also avoids a remainder by zero.
    for (std::size_t i = 1; i < datagram.size(); ++i)
        out.push_back(key.empty()
                          ? datagram[i]
                          : static_cast<std::uint8_t>(datagram[i] ^ key[(i - 1) % key.size()]));
    return out;
}

// Lists of variable length have a one-byte count in front, so they need to stay within 255 entries
// for count and contents to agree. The flag arrays have a fixed size and go out without a count.
Bytes initial_info(const InitialInfoFields& f) {
    Bytes out{packet_id::initial_info};
    for (const std::string& mode : f.mode_strings)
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
    fixed(out, f.rules_scale);
    fixed(out, f.block_health);
    u8(out, static_cast<std::uint8_t>(f.class_rule_ids.size()));
    out.insert(out.end(), f.class_rule_ids.begin(), f.class_rule_ids.end());
    u8(out, static_cast<std::uint8_t>(f.excluded_class_ids.size()));
    out.insert(out.end(), f.excluded_class_ids.begin(), f.excluded_class_ids.end());
    u8(out, static_cast<std::uint8_t>(f.movement_multipliers.size()));
    for (const double multiplier : f.movement_multipliers)
        fixed(out, multiplier);
    u8(out, static_cast<std::uint8_t>(f.prefab_sets.size()));
    out.insert(out.end(), f.prefab_sets.begin(), f.prefab_sets.end());
    u8(out, f.player_score_visible ? 1 : 0);
    text(out, f.server_name);
    // The count is in rows, not bytes: two rows are announced as 2 and followed by eight bytes.
    // The terminator is sent even when there are no rows.
    u8(out, static_cast<std::uint8_t>(f.ground_rows.size()));
    for (const auto& row : f.ground_rows)
        out.insert(out.end(), row.begin(), row.end());
    u8(out, f.ground_terminator);
    out.insert(out.end(), f.combat_flags.begin(), f.combat_flags.end());
    u8(out, f.ugc_mode);
    // An optional tail: without it the packet ends at ugc_mode, so it has to stay last for the
    // earlier fields to keep their places.
    if (f.with_flight) {
        // The tag is four bare bytes. Going through std::string leaves out the NUL that a loop
        // over the literal itself would include.
        for (const char c : std::string("QVFP"))
            u8(out, static_cast<std::uint8_t>(c));
        u8(out, f.flight_version);
        u8(out, f.flight_policy);
        u16(out, f.flight_amount);
        for (const std::uint16_t rate : f.flight_rates)
            u16(out, rate);
        // Only version 2 carries the two tuning words, so the tail is 24 bytes long for version 2
        // and 20 for any other.
        if (f.flight_version == 2)
            for (const std::uint16_t tuning : f.flight_tuning)
                u16(out, tuning);
    }
    return out;
}

// Appends without a packet id, so that create_entity, state_data and world_update can share one
// layout. With both lists empty the body is 33 bytes; each int adds four and each float, sent by
// fixed, adds two.
void entity_body(Bytes& out, const EntityFields& e) {
    u16(out, e.id);
    u8(out, e.kind);
    u8(out, e.team);
    u8(out, e.owner);
    fixed3(out, e.position);
    fixed3(out, e.velocity);
    fixed(out, e.yaw);
    fixed3(out, e.color);
    fixed(out, e.extra_value);
    u8(out, e.face);
    fixed(out, e.timer);
    // Both counts come before extra_byte and before either list, so a reader knows the size of the
    // whole remainder at this point.
    u8(out, static_cast<std::uint8_t>(e.ints.size()));
    u8(out, static_cast<std::uint8_t>(e.floats.size()));
    u8(out, e.extra_byte);
    for (const std::int32_t v : e.ints)
        u32(out, static_cast<std::uint32_t>(v));
    for (const double v : e.floats)
        fixed(out, v);
}

// The values between the colours go through fixed, so the light vectors and gravity are rounded to
// 1/64.
Bytes state_data(const StateDataFields& f) {
    Bytes out{packet_id::state_data, f.player_id};
    rgb_wire(out, f.fog);
    fixed(out, f.gravity);
    rgb_wire(out, f.light_1);
    fixed3(out, f.light_vector_1);
    rgb_wire(out, f.light_2);
    fixed3(out, f.light_vector_2);
    rgb_wire(out, f.light_3);
    fixed(out, f.light_scalar_1);
    fixed(out, f.light_scalar_2);
    out.insert(out.end(), f.mode_fields.begin(), f.mode_fields.end());
    // No team count is sent: there are two by the type of the array, and a reader has to expect
    // exactly that many. Within a team, only the class ids are counted.
    for (const TeamFields& team : f.teams) {
        text(out, team.name);
        rgb_wire(out, team.color);
        u32(out, static_cast<std::uint32_t>(team.value));
        u8(out, team.flags);
        u8(out, static_cast<std::uint8_t>(team.class_ids.size()));
        out.insert(out.end(), team.class_ids.begin(), team.class_ids.end());
    }
    u8(out, f.options);
    // Prefab names and entities have two-byte counts, unlike the one-byte counts used for class
    // ids and screenshot lists.
    u16(out, static_cast<std::uint16_t>(f.prefab_names.size()));
    for (const std::string& name : f.prefab_names)
        text(out, name);
    u16(out, static_cast<std::uint16_t>(f.entities.size()));
    for (const EntityFields& entity : f.entities)
        entity_body(out, entity);
    // Points first, then rotations, each with its own count; nothing here requires the two to be
    // equally long. Looping over pointers avoids copying the vectors.
    for (const auto* list : {&f.screenshot_points, &f.screenshot_rotations}) {
        u8(out, static_cast<std::uint8_t>(list->size()));
        for (const auto& vector : *list)
            fixed3(out, vector);
    }
    u8(out, f.map_ended ? 1 : 0);
    return out;
}

Bytes skybox_data(const std::string& name) {
    Bytes out{packet_id::skybox_data};
    text(out, name);
    return out;
}

Bytes create_player(const CreatePlayerFields& f) {
    Bytes out{packet_id::create_player,
              f.player_id,
              f.create_flag,
              f.class_id,
              f.team,
              f.dead,
              f.role_code};
    fixed3(out, f.position);
    fixed3(out, f.orientation);
    text(out, f.name);
    u8(out, static_cast<std::uint8_t>(f.loadout.size()));
    out.insert(out.end(), f.loadout.begin(), f.loadout.end());
    u8(out, static_cast<std::uint8_t>(f.prefabs.size()));
    for (const std::string& prefab : f.prefabs)
        text(out, prefab);
    return out;
}

Bytes map_data_validation(std::uint32_t crc) {
    Bytes out{packet_id::map_data_validation};
    u32(out, crc);
    return out;
}

// The three tail bytes are passed on untouched, so the packet is five bytes long whatever they
// hold.
Bytes play_sound(std::uint8_t sound, std::array<std::uint8_t, 3> tail) {
    return {packet_id::play_sound, sound, tail[0], tail[1], tail[2]};
}

Bytes clock_sync(std::int32_t client_time, std::int32_t server_loop) {
    Bytes out{packet_id::clock_sync};
    u32(out, static_cast<std::uint32_t>(client_time));
    u32(out, static_cast<std::uint32_t>(server_loop));
    return out;
}

// The source position goes through fixed, so a coordinate beyond about 512 in either direction
// arrives as the limit.
Bytes set_hp(std::uint8_t health, std::uint8_t damage_kind, std::array<double, 3> source) {
    Bytes out{packet_id::set_hp, health, damage_kind};
    fixed3(out, source);
    return out;
}

Bytes set_color(std::uint8_t player_id, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Writes blue, green, red by hand, the same order as rgb_wire.
    return {packet_id::set_color, player_id, blue, green, red};
}

Bytes block_build(std::uint32_t sequence, std::uint8_t player_id, std::int16_t x, std::int16_t y,
                  std::int16_t z, std::uint8_t block_type) {
    Bytes out{packet_id::block_build};
    u32(out, sequence);
    u8(out, player_id);
    cell(out, {x, y, z});
    u8(out, block_type);
    return out;
}

// The colour is packed as 0xRRGGBB. It is split into red, green and blue, and rgb_wire then turns
// them round: 0x102030 goes out as 30 20 10.
Bytes block_build_colored(std::uint32_t sequence, std::uint8_t player_id,
                          std::array<std::int16_t, 3> at, std::uint32_t rgb) {
    Bytes out{packet_id::block_build_colored};
    u32(out, sequence);
    u8(out, player_id);
    cell(out, at);
    rgb_wire(out, {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                   static_cast<std::uint8_t>(rgb)});
    return out;
}

Bytes block_liberate(std::uint32_t sequence, std::uint8_t player_id,
                     std::array<std::int16_t, 3> at) {
    Bytes out{packet_id::block_liberate};
    u32(out, sequence);
    u8(out, player_id);
    cell(out, at);
    return out;
}

// Unlike the block packets around it, this one has no player id between the sequence and the cell.
Bytes paint_block(std::uint32_t sequence, std::int16_t x, std::int16_t y, std::int16_t z,
                  std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    Bytes out{packet_id::paint_block};
    u32(out, sequence);
    cell(out, {x, y, z});
    rgb_wire(out, {red, green, blue});
    return out;
}

// Only the two end cells are sent; the cells between them are left for the receiver to work out.
Bytes block_line(std::uint32_t sequence, std::uint8_t player_id, std::array<std::int16_t, 3> start,
                 std::array<std::int16_t, 3> end) {
    Bytes out{packet_id::block_line};
    u32(out, sequence);
    u8(out, player_id);
    cell(out, start);
    cell(out, end);
    return out;
}

// On the wire the entity comes before the position, the reverse of the parameter order. The
// position is sent as full floats, so it has neither the 1/64 steps nor the limit of fixed.
Bytes damage(std::uint8_t player_id, std::uint8_t kind, std::uint8_t quarters, std::uint8_t face,
             bool collapse, std::uint8_t seed, std::array<float, 3> position,
             std::uint16_t entity) {
    Bytes out{packet_id::damage,
              player_id,
              kind,
              quarters,
              face,
              static_cast<std::uint8_t>(collapse ? 1 : 0),
              seed};
    u16(out, entity);
    for (const float v : position)
        f32(out, v);
    return out;
}

Bytes generic_vote(std::uint8_t vote_id, std::uint8_t kind,
                   const std::vector<std::pair<std::string, std::int32_t>>& candidates,
                   const std::string& first, const std::string& second, std::uint8_t flags) {
    Bytes out{packet_id::generic_vote_message, vote_id, kind};
    // The count uses the same limit of three as the loop below; the two must change together, or a
    // reader would take the following text for a candidate. With five candidates, 3 is sent and
    // the last two are dropped.
    u16(out, static_cast<std::uint16_t>(std::min<std::size_t>(candidates.size(), 3)));
    for (std::size_t i = 0; i < candidates.size() && i < 3; ++i) {
        // The cut counts bytes, not characters, and the NUL comes on top, so a text takes at most
        // 129 bytes. Shorter texts pass whole.
        text(out, candidates[i].first.substr(0, 128));
        u32(out, static_cast<std::uint32_t>(candidates[i].second));
    }
    text(out, first.substr(0, 256));
    text(out, second.substr(0, 256));
    // Only the three lowest bits go out; any higher bit the caller sets is cleared.
    u8(out, flags & 0x07);
    return out;
}

Bytes kill_action(std::uint8_t victim, std::uint8_t killer, std::uint8_t kind,
                  std::uint8_t respawn_seconds, std::uint8_t killer_streak) {
    // Eight bytes in all, the last two fixed at zero.
    return {packet_id::kill_action, victim, killer, kind, respawn_seconds, killer_streak, 0, 0};
}

Bytes chat_message(std::uint8_t player_id, std::uint8_t type, const std::string& message) {
    Bytes out{packet_id::chat_message, player_id, type};
    text(out, message);
    return out;
}

Bytes player_left(std::uint8_t player_id) {
    return {packet_id::player_left, player_id};
}

// The score is cast bit for bit, so a negative one goes out in two's complement: -1 is FF FF FF
// FF.
Bytes set_score(std::uint8_t scope, std::uint8_t award_kind, std::uint8_t target,
                std::int32_t score) {
    Bytes out{packet_id::set_score, scope, award_kind, target};
    u32(out, static_cast<std::uint32_t>(score));
    return out;
}

// The byte after the type and the last byte of the packet are fixed at zero. Of more than 255
// parameters only the first 255 are sent, and the count says 255.
Bytes localised_message(std::uint8_t type, const std::string& key,
                        const std::vector<std::string>& parameters) {
    Bytes out{packet_id::localised_message, type, 0};
    text(out, key);
    u8(out, static_cast<std::uint8_t>(std::min<std::size_t>(parameters.size(), 255)));
    for (std::size_t i = 0; i < parameters.size() && i < 255; ++i)
        text(out, parameters[i]);
    u8(out, 0);
    return out;
}

Bytes map_ended() {
    // The braces make a vector holding the single byte 52, not one of 52 zeros as round brackets
    // would.
    return {52};
}

Bytes show_game_stats() {
    return {53};
}

Bytes shoot_feedback(std::uint32_t sequence, std::uint8_t player_id, std::uint8_t tool,
                     std::uint32_t shot_tag, std::uint8_t seed) {
    Bytes out{packet_id::shoot_feedback};
    u32(out, sequence);
    u8(out, player_id);
    u8(out, tool);
    u32(out, shot_tag);
    u8(out, seed);
    return out;
}

Bytes shoot_response(std::uint8_t player_id, std::uint8_t hit, bool blood,
                     std::array<double, 3> position) {
    Bytes out{packet_id::shoot_response, player_id, hit, static_cast<std::uint8_t>(blood ? 1 : 0)};
    fixed3(out, position);
    return out;
}

// The fuse shares the limits of fixed: steps of 1/64 and at most about 511.98. Position and
// velocity follow the same rule.
Bytes use_oriented_item(std::uint32_t sequence, std::uint8_t player_id, std::uint8_t tool,
                        double fuse, std::array<double, 3> position,
                        std::array<double, 3> velocity) {
    Bytes out{packet_id::use_oriented_item};
    u32(out, sequence);
    u8(out, player_id);
    u8(out, tool);
    fixed(out, fuse);
    fixed3(out, position);
    fixed3(out, velocity);
    return out;
}

Bytes weapon_reload(std::uint8_t player_id, std::uint8_t tool, bool done) {
    return {packet_id::weapon_reload, player_id, tool, static_cast<std::uint8_t>(done ? 1 : 0)};
}

// Three lists follow one another, each with a one-byte count and each cut at 255 entries, so that
// a count matches what follows it. The byte after the class id is fixed at zero.
Bytes set_class_loadout(std::uint8_t player_id, std::uint8_t class_id, const Bytes& tools,
                        const std::vector<std::string>& prefabs, const Bytes& ugc_tools) {
    Bytes out{packet_id::set_class_loadout, player_id, class_id, 0};
    u8(out, static_cast<std::uint8_t>(std::min<std::size_t>(tools.size(), 255)));
    out.insert(
        out.end(), tools.begin(),
        tools.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(tools.size(), 255)));
    const std::size_t names = std::min<std::size_t>(prefabs.size(), 255);
    u8(out, static_cast<std::uint8_t>(names));
    for (std::size_t i = 0; i < names; ++i)
        text(out, prefabs[i]);
    const std::size_t items = std::min<std::size_t>(ugc_tools.size(), 255);
    u8(out, static_cast<std::uint8_t>(items));
    out.insert(out.end(), ugc_tools.begin(),
               ugc_tools.begin() + static_cast<std::ptrdiff_t>(items));
    return out;
}

Bytes restock(std::uint8_t player_id, std::uint8_t kind) {
    return {packet_id::restock, player_id, kind};
}

Bytes set_ugc_edit_mode(std::uint8_t mode) {
    return {packet_id::set_ugc_edit_mode, mode};
}

Bytes ugc_message(std::uint8_t command) {
    return {packet_id::ugc_message, command};
}

Bytes place_ugc(std::uint32_t sequence, std::array<std::int16_t, 3> at, std::uint8_t item,
                bool add) {
    Bytes out{packet_id::place_ugc};
    u32(out, sequence);
    cell(out, at);
    u8(out, item);
    u8(out, add ? 1 : 0);
    return out;
}

// The four bytes of an entry are copied in the order given, without the turn that rgb_wire makes.
// Entries beyond 255 are dropped.
Bytes set_ground_colors(const std::vector<std::array<std::uint8_t, 4>>& entries) {
    Bytes out{packet_id::set_ground_colors,
              static_cast<std::uint8_t>(std::min<std::size_t>(entries.size(), 255))};
    for (std::size_t i = 0; i < entries.size() && i < 255; ++i)
        out.insert(out.end(), entries[i].begin(), entries[i].end());
    return out;
}

// Apart from the id every byte is constant, so the packet is 16 bytes long whatever the id.
Bytes minimap_billboard(std::uint16_t id) {
    Bytes out{packet_id::minimap_billboard};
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

Bytes create_entity(const EntityFields& entity) {
    Bytes out{packet_id::create_entity};
    entity_body(out, entity);
    return out;
}

// The length field has two bytes, so a payload may hold at most 65,535 bytes; map_sync_packets
// stays far below that with 1,024.
Bytes chunk(std::uint8_t id, std::uint8_t percent, const Bytes& payload) {
    Bytes out;
    out.reserve(4 + payload.size());
    out.push_back(id);
    out.push_back(percent);
    u16(out, static_cast<std::uint16_t>(payload.size()));
    // Byte by byte: the optimiser warns, wrongly, of a read from an empty
    // region when a range insert is inlined here.
    for (const std::uint8_t byte : payload)
        out.push_back(byte);
    return out;
}

Bytes world_update(std::uint32_t loop, const std::vector<PlayerRowFields>& rows,
                   const std::vector<EntityFields>& entities) {
    Bytes out{packet_id::world_update};
    // 11 bytes are fixed: the packet id, the loop and three two-byte counts. A player row is
    // exactly 56 bytes. The 40 for an entity is an estimate, 33 plus a little for its lists;
    // longer lists only make the vector grow.
    out.reserve(11 + rows.size() * 56 + entities.size() * 40);
    u32(out, loop);
    u16(out, static_cast<std::uint16_t>(rows.size()));
    for (const PlayerRowFields& row : rows) {
        out.push_back(row.player_id);
        // Player vectors go out as full floats, 36 bytes a row, while the entities further down
        // use the shorter numbers of fixed.
        for (const std::array<float, 3>& vector : {row.position, row.orientation, row.velocity})
            for (const float v : vector)
                f32(out, v);
        u16(out, row.aux_word);
        u32(out, static_cast<std::uint32_t>(row.applied_loop));
        u16(out, static_cast<std::uint16_t>(row.health));
        out.insert(out.end(),
                   {row.movement_flags, row.action_flags, row.state_flags, row.tool, row.pickup});
        // Fuel is in 1/64 units like the two values after it, so the default of 100.0 is sent as
        // 6400.
        fixed(out, row.jetpack_fuel);
        fixed(out, row.aux_value_1);
        fixed(out, row.aux_value_2);
    }
    u16(out, static_cast<std::uint16_t>(entities.size()));
    for (const EntityFields& entity : entities)
        entity_body(out, entity);
    u16(out, 0);  // no turrets
    return out;
}

namespace {

// The end of the VXL column that starts at `at`, or nothing when it is cut.
std::optional<std::size_t> column_end(std::span<const std::uint8_t> bytes, std::size_t at) {
    for (;;) {
        if (bytes.size() - at < 4) return std::nullopt;
        const std::uint8_t n = bytes[at];
        const std::uint8_t s = bytes[at + 1];
        const std::uint8_t e = bytes[at + 2];
        if (n == 0) {
            // A first byte of zero marks the last span: its header and then four bytes for each
            // colour from s to e. With s = 10 and e = 12 that is 4 + 4 * 3 = 16 bytes. When e is
            // below s there are no colours and the header stands alone; the test also keeps the
            // subtraction from wrapping.
            const std::size_t length = e >= s ? 4 + 4 * (std::size_t{e} - s + 1) : 4;
            if (bytes.size() - at < length) return std::nullopt;
            return at + length;
        }
        const std::size_t length = 4 * std::size_t{n};
        // A span that is not the last must be followed by another header, hence the extra four
        // bytes. As n is at least 1 here, each step moves forward and the loop has to end.
        if (bytes.size() - at < length + 4) return std::nullopt;
        at += length;
    }
}

}  // namespace

// Copies each column unchanged behind its x and y, four bytes each. x runs fastest: column 513
// gets x = 1 and y = 1. The columns have no index, so each one can only be found by walking all
// those before it.
std::optional<Bytes> full_map_records(std::span<const std::uint8_t> vxl) {
    Bytes out;
    // Exact for a valid map: every input byte is copied once and each column adds eight bytes.
    out.reserve(vxl.size() + 512u * 512u * 8u);
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < 512u * 512u; ++i) {
        const std::optional<std::size_t> end = column_end(vxl, at);
        if (!end) return std::nullopt;
        u32(out, i % 512);
        u32(out, i / 512);
        out.insert(out.end(), vxl.begin() + static_cast<std::ptrdiff_t>(at),
                   vxl.begin() + static_cast<std::ptrdiff_t>(*end));
        at = *end;
    }
    // Bytes left over after the last column mean that this is not a map of exactly 512 x 512, so
    // the whole result is dropped.
    if (at != vxl.size()) return std::nullopt;
    return out;
}

// compressBound gives the largest size the result can need. compress2 then replaces size with the
// real length, and the buffer is cut to it. A zlib stream is not empty even for empty input, so an
// empty result means that compression failed.
Bytes zlib_compress(std::span<const std::uint8_t> bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
    // The inner call with a null buffer returns zlib's starting value for the checksum, which the
    // outer call carries on from.
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// For 2,500 bytes this gives five packets: the start, chunks of 1,024, 1,024 and 452 bytes marked
// 40, 81 and 100 percent, and the end. Empty input gives only the start and the end, and the
// division by the size is then not reached.
std::vector<Bytes> map_sync_packets(std::span<const std::uint8_t> compressed) {
    std::vector<Bytes> out{{55}};
    for (std::size_t at = 0; at < compressed.size(); at += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, compressed.size() - at);
        // Counts the bytes up to and including this chunk, so the last one is exactly 100.
        // Multiplying before dividing keeps the integer division from giving 0 until the end.
        const auto percent = static_cast<std::uint8_t>((at + n) * 100 / compressed.size());
        const auto part = compressed.subspan(at, n);
        out.push_back(chunk(57, percent, Bytes(part.begin(), part.end())));
    }
    out.push_back({59});
    return out;
}

namespace {

void json_string(std::string& out, const std::string& value) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : value) {
        // Where char is signed, a byte from 0x80 up is negative; without the cast it would count
        // as a control character and index hex out of range.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

// Items are written in the order given, and a slot that occurs twice is written twice. Player 3
// with the item "cap" in slot "hat" gives {"player_id":3,"items":{"hat":"cap"}}. No length or NUL
// follows, so the JSON runs to the end of the frame.
Bytes cosmetic_appearance(std::uint8_t player_id,
                          const std::vector<std::pair<std::string, std::string>>& items) {
    std::string json = "{\"player_id\":" + std::to_string(player_id) + ",\"items\":{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) json += ',';
        json_string(json, items[i].first);
        json += ':';
        json_string(json, items[i].second);
    }
    json += "}}";
    // An array of single bytes rather than a string literal, so sizeof tag is exactly 5 and no NUL
    // gets between the tag and the JSON.
    const std::uint8_t tag[] = {cosmetic_frame_id, 'Q', 'V', 'C', '1'};
    Bytes out;
    out.reserve(sizeof tag + json.size());
    out.insert(out.end(), std::begin(tag), std::end(tag));
    out.insert(out.end(), json.begin(), json.end());
    return out;
}

}  // namespace quarrion::stand_in::wire
