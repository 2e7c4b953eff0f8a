/*
 * Decodes StateData and SkyboxData payloads into checked values. The StateData decoder walks the
 * payload once with a single Reader that its helpers advance by reference, so the calls must
 * follow wire order: a read left out or moved would shift the fields after it. Helpers report a
 * short or out-of-range read with an empty optional or false, and the decoder turns that into one
 * error sentence. The record is built in a local and returned only once the payload is used up
 * exactly, so a caller never receives half a packet.
 */
#include "network/protocol168/packets/state_info.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "network/protocol168/asset_names.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/reader.h"

namespace quarrion::network {

using protocol168::Reader;
namespace packet_id = protocol168_packet_id;

namespace {

constexpr double environment_bound = 8.0;
constexpr double screenshot_bound = 512.0;
constexpr std::size_t team_name_max = 255;
constexpr std::size_t prefab_name_max = 255;
constexpr std::size_t skybox_name_max = 63;
// Both caps are inclusive: 4096 names or 8192 entities still pass, one more refuses the whole
// packet, and zero is valid.
constexpr std::uint16_t max_prefab_names = 4096;
constexpr std::uint16_t max_entities = 8192;
constexpr std::size_t entity_prefix_bytes = 30;

// Empty when fewer than three bytes are left. Wire bytes 10, 20, 30 come back as 30, 20, 10.
std::optional<std::array<std::uint8_t, 3>> read_color(Reader& reader) {
    const auto bytes = reader.bytes(3);
    if (!bytes) return std::nullopt;
    return std::array<std::uint8_t, 3>{(*bytes)[2], (*bytes)[1], (*bytes)[0]};
}

// The bound is inclusive on both sides, so with 8.0 a component of -8.0 passes. The finite test is
// needed because NaN compares false against the bound and would otherwise get through.
std::optional<std::array<double, 3>> read_bounded_vector(Reader& reader, double bound) {
    std::array<double, 3> wire{};
    for (double& value : wire) {
        const auto read = reader.fixed();
        if (!read || !std::isfinite(*read) || std::fabs(*read) > bound) return std::nullopt;
        value = *read;
    }
    return std::array<double, 3>{wire[2], wire[1], wire[0]};
}

// Fields reach `info` only after the last read has succeeded, so a cut record leaves this team's
// entries untouched. A class count of zero is valid and gives an empty list.
bool read_team(Reader& reader, Protocol168StateInfo& info, std::size_t team) {
    auto name = reader.string(team_name_max);
    if (!name) return false;
    const auto color = read_color(reader);
    if (!color) return false;
    const auto value = reader.i32();
    if (!value) return false;
    const auto flags = reader.u8();
    if (!flags) return false;
    const auto count = reader.u8();
    if (!count) return false;
    const auto classes = reader.bytes(*count);
    if (!classes) return false;
    info.team_names[team] = std::move(*name);
    info.team_colors[team] = *color;
    info.team_values[team] = *value;
    // Flags 5 (binary 101) set pairs 0 and 2 for this team and clear the other five. Bit 7 is not
    // stored.
    for (std::size_t k = 0; k < 7; ++k)
        info.team_flags[k][team] = (*flags >> k) & 1;
    info.team_class_ids[team].assign(classes->begin(), classes->end());
    return true;
}

// On failure the vectors read so far stay in `out`; the caller then drops the whole record.
bool read_vector_list(Reader& reader, std::vector<std::array<double, 3>>& out) {
    const auto count = reader.u8();
    if (!count) return false;
    // The count comes from the wire, so the reservation is capped by what the remaining bytes can
    // hold at six per vector: a count of 200 with 60 bytes left reserves 10.
    out.reserve(std::min<std::size_t>(*count, reader.remaining() / 6));
    for (std::uint8_t i = 0; i < *count; ++i) {
        const auto vector = read_bounded_vector(reader, screenshot_bound);
        if (!vector) return false;
        out.push_back(*vector);
    }
    return true;
}

std::optional<Protocol168StateInfo> refuse_state_data(std::string& error, const char* text) {
    error = text;
    return std::nullopt;
}

}  // namespace

std::optional<Protocol168StateInfo> decode_protocol168_state_info(
    std::span<const std::uint8_t> payload, std::string& error) {
    if (payload.size() < 2 || payload[0] != packet_id::state_data)
        return refuse_state_data(error, "malformed StateData environment prefix");
    Reader reader(payload);
    Protocol168StateInfo info;
    // The Reader starts behind the id byte, so this yields payload[1]. The size test above
    // guarantees that byte, which is why the result is dereferenced unchecked.
    info.player_id = *reader.u8();

    const auto fog = read_color(reader);
    if (!fog) return refuse_state_data(error, "truncated StateData fog color");
    info.fog_color = *fog;
    const auto gravity = reader.fixed();
    if (!gravity) return refuse_state_data(error, "truncated StateData gravity");
    // Zero is refused, while exactly 8.0 passes.
    if (!std::isfinite(*gravity) || *gravity <= 0.0f || *gravity > environment_bound)
        return refuse_state_data(error, "invalid StateData gravity");
    info.gravity = *gravity;

    {
        constexpr const char* lighting_error = "malformed StateData lighting prefix";
        const auto color_1 = read_color(reader);
        if (!color_1) return refuse_state_data(error, lighting_error);
        const auto vector_1 = read_bounded_vector(reader, environment_bound);
        if (!vector_1) return refuse_state_data(error, lighting_error);
        const auto color_2 = read_color(reader);
        if (!color_2) return refuse_state_data(error, lighting_error);
        const auto vector_2 = read_bounded_vector(reader, environment_bound);
        if (!vector_2) return refuse_state_data(error, lighting_error);
        const auto color_3 = read_color(reader);
        if (!color_3) return refuse_state_data(error, lighting_error);
        const auto scalar_1 = reader.fixed();
        // The second read is tried only if the first one succeeded; a missing value of either ends
        // in the same error.
        const auto scalar_2 = scalar_1 ? reader.fixed() : std::nullopt;
        if (!scalar_1 || !scalar_2) return refuse_state_data(error, lighting_error);
        // Unlike gravity, a scalar of exactly 0 is accepted.
        for (const float scalar : {*scalar_1, *scalar_2})
            if (!std::isfinite(scalar) || scalar < 0.0f || scalar > environment_bound)
                return refuse_state_data(error, "invalid StateData lighting scalar");
        info.lighting_color_1 = *color_1;
        info.lighting_vector_1 = *vector_1;
        info.lighting_color_2 = *color_2;
        info.lighting_vector_2 = *vector_2;
        info.lighting_color_3 = *color_3;
        info.lighting_scalar_1 = *scalar_1;
        info.lighting_scalar_2 = *scalar_2;
    }

    // These three bytes keep their wire order, unlike the colours.
    const auto mode = reader.bytes(3);
    if (!mode) return refuse_state_data(error, "truncated StateData mode fields");
    std::copy(mode->begin(), mode->end(), info.mode_fields.begin());

    // The two team records lie back to back, so index 0 has to be read first; a failure there
    // stops before the second.
    if (!read_team(reader, info, 0) || !read_team(reader, info, 1))
        return refuse_state_data(error, "malformed StateData team catalog");
    const auto option = reader.u8();
    if (!option) return refuse_state_data(error, "malformed StateData team catalog");
    info.option_bit_0 = (*option & 1) != 0;
    info.option_bit_1 = (*option & 2) != 0;

    // The cap is tested before anything is reserved, and the reservation is also limited by the
    // bytes left: 4000 names announced with 500 bytes remaining reserve 500.
    const auto prefab_count = reader.u16();
    if (!prefab_count || *prefab_count > max_prefab_names)
        return refuse_state_data(error, "invalid StateData prefab count");
    // Each name takes at least its NUL byte.
    info.prefab_names.reserve(std::min<std::size_t>(*prefab_count, reader.remaining()));
    for (std::uint16_t i = 0; i < *prefab_count; ++i) {
        auto name = reader.string(prefab_name_max);
        if (!name) return refuse_state_data(error, "malformed StateData prefab name");
        // Prefab names become file names of the prefab folder. A name that
        // names no file there costs only itself: servers that send an empty
        // name stay joinable.
        if (!safe_server_prefab_name(*name)) {
            // `i` counts wire entries, including those left out. For the names "a", "", "b" the
            // note says 1, and "b" lands at index 1 of the list, so list positions and wire
            // indices can differ.
            info.notes.push_back("StateData prefab name " + std::to_string(i) +
                                 " is empty or unsafe and was left out");
            continue;
        }
        info.prefab_names.push_back(std::move(*name));
    }

    const auto entity_count = reader.u16();
    if (!entity_count || *entity_count > max_entities)
        return refuse_state_data(error, "invalid StateData entity count");
    // Entities are stepped over and nothing of them is kept, but their sizes must be right to
    // reach the fields behind them. With 2 ints and 3 floats an entity takes 30 + 3 + 8 + 6 = 47
    // bytes.
    for (std::uint16_t i = 0; i < *entity_count; ++i) {
        if (!reader.skip(entity_prefix_bytes))
            return refuse_state_data(error, "truncated StateData entity prefix");
        const auto int_count = reader.u8();
        const auto float_count = int_count ? reader.u8() : std::nullopt;
        // The third byte must be present but adds nothing to the size skipped. If any of the three
        // is missing, `third` is false and the || below never dereferences the empty counts.
        const bool third = float_count && reader.u8().has_value();
        if (!third || !reader.skip(std::size_t{4} * *int_count + std::size_t{2} * *float_count))
            return refuse_state_data(error, "malformed StateData entity properties");
    }

    if (!read_vector_list(reader, info.screenshot_points))
        return refuse_state_data(error, "malformed StateData screenshot points");
    if (!read_vector_list(reader, info.screenshot_rotations))
        return refuse_state_data(error, "malformed StateData screenshot rotations");
    // This must be the last byte: leftover bytes refuse the packet just as a missing one does.
    const auto ended = reader.u8();
    if (!ended || !reader.at_end())
        return refuse_state_data(error, "malformed StateData map-ended tail");
    info.map_ended = *ended != 0;
    return info;
}

// The length test must come first, since size() - 4 would wrap around for a shorter name. The
// suffix is case-sensitive, so "sky.TXT" fails, while ".txt" alone passes. Path separators and
// bytes above 127 match none of the ranges.
bool safe_skybox_name(std::string_view name) {
    if (name.size() < 4 || name.size() > skybox_name_max) return false;
    if (name.substr(name.size() - 4) != ".txt") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '-' || c == '.' || c == '_';
    });
}

// An empty payload, a wrong id, a bad name and trailing bytes all fall through to the same error
// text.
std::optional<std::string> decode_protocol168_skybox_info(std::span<const std::uint8_t> payload,
                                                          std::string& error) {
    if (!payload.empty() && payload[0] == packet_id::skybox_data) {
        Reader reader(payload);
        auto name = reader.string(skybox_name_max);
        if (name && reader.at_end() && safe_skybox_name(*name)) {
            error.clear();
            return name;
        }
    }
    error = "malformed or unsafe SkyboxData definition name";
    return std::nullopt;
}

}  // namespace quarrion::network
