/*
 * Turns received packets into typed records and builds the few packets that are sent the other
 * way. decode_runtime_packet picks a decoder by the first byte; the decoder reads its fields in
 * wire order through In, which remembers any failed read, checks ranges, and ends in complete,
 * which refuses leftover bytes. UGC control packets go to a decoder of their own and are only
 * repacked here. A decoding failure gives an empty packet and one sentence of error text, while an
 * encoder that refuses its input returns an empty vector.
 */
#include "network/protocol168/packets/runtime.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#include "network/protocol168/asset_names.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/packets/state_info.h"
#include "network/protocol168/reader.h"

namespace quarrion::network {

using protocol168::put_string;
using protocol168::put_u16;
using protocol168::put_u32;
using protocol168::put_u8;
using protocol168::Reader;

namespace packet_id = protocol168_packet_id;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Wire limits of the runtime packets.
constexpr std::size_t max_sound_name = 255;
constexpr std::size_t max_ambient_points = 64;
// Applies to the integer and the float list separately, so one entity can carry up to 128
// properties.
constexpr std::size_t max_entity_properties = 64;
constexpr std::size_t max_skybox_name = 63;
constexpr std::size_t max_billboard_label = 96;
constexpr std::size_t max_chat_text = 1024;
// Bounds the chat text encode_packet builds; received chat may be longer, up to max_chat_text
// bytes.
constexpr std::size_t max_client_chat_text = 200;
// Checked only when encoding; the decoder passes on any chat type byte.
constexpr std::uint8_t max_chat_type = 3;
constexpr std::size_t max_localised_text = 256;
constexpr std::size_t max_localised_parameters = 16;
constexpr float max_help_display_time = 120.0f;
constexpr std::size_t max_help_texts = 32;
constexpr std::size_t max_help_text = 128;
// The highest valid id, not a count: ids 0 to 8 are accepted.
constexpr std::uint8_t max_text_message_id = 8;
constexpr std::size_t max_vote_candidates = 3;
constexpr std::size_t max_vote_candidate_text = 128;
constexpr std::size_t max_vote_text = 256;
constexpr std::uint8_t max_vote_kind = 3;
// One more than max_rank_up_reason, which is the number of distinct reasons 0 to 250. Repeated
// reasons are not refused.
constexpr std::uint32_t max_rank_ups = 251;
constexpr std::uint32_t max_rank_up_reason = 250;
constexpr std::size_t max_rank_up_text = 32;
constexpr std::uint32_t max_game_stats = 128;
constexpr std::uint32_t max_game_result = 3;
constexpr std::uint32_t max_game_stat_player = 127;
constexpr std::uint32_t max_game_statistic = 29;
constexpr std::uint32_t max_ugc_objectives = 128;
constexpr std::size_t max_ugc_objective_text = 128;
constexpr std::uint32_t max_initial_ugc_items = 65'536;
constexpr std::uint32_t max_ugc_map_image = 8 * 1024 * 1024;
constexpr std::size_t min_ugc_map_image = 8;
// The largest count the packet's single count byte can hold.
constexpr std::size_t max_ground_colors = 255;
// png_prefix compares only these four bytes, after asking for at least min_ugc_map_image bytes in
// all.
constexpr std::array<std::uint8_t, 4> png_signature{0x89, 0x50, 0x4E, 0x47};

RuntimeDecodeResult fail(std::string text) {
    return {std::nullopt, std::move(text)};
}

// Field reads in wire order. A miss (or a bad boolean) clears `ok`; callers
// test it where a packet's error text changes.
struct In {
    Reader r;
    // Never goes back to true, so one test after a group of reads covers them all. A failed read
    // yields zero, which can look like a valid value, so a range check on a field is worth nothing
    // unless ok is tested with it.
    bool ok = true;

    std::uint8_t u8() {
        const auto v = r.u8();
        ok = ok && v.has_value();
        return v.value_or(0);
    }
    std::uint16_t u16() {
        const auto v = r.u16();
        ok = ok && v.has_value();
        return v.value_or(0);
    }
    std::int16_t i16() {
        const auto v = r.i16();
        ok = ok && v.has_value();
        return v.value_or(0);
    }
    std::uint32_t u32() {
        const auto v = r.u32();
        ok = ok && v.has_value();
        return v.value_or(0);
    }
    // Reinterprets the 32 bits as two's complement: 0xFFFFFFFF becomes -1.
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    // Any bit pattern gets through, NaN and infinity included, so a caller that needs a finite
    // number has to test for it.
    float f32() { return std::bit_cast<float>(u32()); }
    float fixed() {
        const auto v = r.fixed();
        ok = ok && v.has_value();
        return v.value_or(0.0f);
    }
    Vec3f fixed3() {
        const float x = fixed();
        const float y = fixed();
        const float z = fixed();
        return {x, y, z};
    }
    Corner16 corner() {
        const std::int16_t x = i16();
        const std::int16_t y = i16();
        const std::int16_t z = i16();
        return {x, y, z};
    }
    // Blue, green, red on the wire; held red, green, blue.
    Rgb8 color() {
        const std::uint8_t b = u8();
        const std::uint8_t g = u8();
        // Named red because r is the reader. The three reads need their own statements, as the
        // wire order differs from the order in the returned record.
        const std::uint8_t red = u8();
        return {red, g, b};
    }
    // A byte above 1 fails the packet instead of counting as true, although the bytes themselves
    // were all present.
    bool boolean() {
        const std::uint8_t v = u8();
        ok = ok && v <= 1;
        return v == 1;
    }
    std::string text(std::size_t max) {
        auto v = r.string(max);
        ok = ok && v.has_value();
        return v ? std::move(*v) : std::string{};
    }
};

// Reserves a vector for an announced count, but never more than the bytes
// left could hold, so a hostile count costs nothing before it is disproved.
template <typename T>
void reserve_bounded(std::vector<T>& out, std::size_t count, const In& in,
                     std::size_t min_item_bytes) {
    // The item size passed in must be the smallest an item can take on the wire. With 16 bytes
    // left and 8 per item, an announced 65,536 reserves room for 2, and the reading loop fails at
    // the third item.
    out.reserve(std::min(count, in.r.remaining() / min_item_bytes));
}

// The last step of a decoder: a record is handed out only when the reader has used up the packet,
// so a packet with extra bytes fails even if its fields were fine. The tag becomes the start of
// the error text.
template <typename Record>
RuntimeDecodeResult complete(In& in, Record record, const char* tag) {
    if (!in.r.at_end()) return fail(std::string(tag) + " has trailing bytes");
    return {RuntimePacket{std::move(record)}, {}};
}

// The action selects which single field follows the header; the other fields of the record keep
// their defaults. Each case also names the error for its field, so a single test after the switch
// can report it.
RuntimeDecodeResult decode_change_entity(In& in) {
    ChangeEntityPacket p;
    p.entity_id = in.u16();
    p.action = in.u8();
    // ok is tested along with the range because a truncated header reads as action 0, which is a
    // valid action.
    if (!in.ok || p.action > 7) return fail("malformed ChangeEntity(16) header");
    const char* missing = nullptr;
    switch (p.action) {
        case 0:
            p.state = in.u8();
            missing = "truncated ChangeEntity(16) state";
            break;
        case 1:
            p.position = in.fixed3();
            missing = "truncated ChangeEntity(16) position";
            break;
        case 2:
            p.velocity = in.fixed3();
            missing = "truncated ChangeEntity(16) velocity";
            break;
        case 3:
            p.player = in.u8();
            missing = "truncated ChangeEntity(16) player";
            break;
        case 4:
            p.forward = in.fixed3();
            missing = "truncated ChangeEntity(16) forward vector";
            break;
        case 5:
            // The byte is signed here: 0xFF becomes -1.
            p.target = static_cast<std::int8_t>(in.u8());
            missing = "truncated ChangeEntity(16) target";
            break;
        case 6:
            p.fuse = in.fixed();
            missing = "truncated ChangeEntity(16) fuse";
            break;
        // Only action 7 gets here, since the header test refused anything higher. Raising that
        // limit without a new case would read the new action as ammo.
        default:
            p.ammo = in.fixed();
            missing = "truncated ChangeEntity(16) ammo";
            break;
    }
    if (!in.ok) return fail(missing);
    return complete(in, p, "ChangeEntity(16)");
}

// Kinds 0 to 7 end after the header, and only 8 and 9 carry a boolean. The player id is 16 bits
// wide, as in Protocol168Roster::update_mode_visibility, which does the range check that is not
// done here.
RuntimeDecodeResult decode_change_player(In& in) {
    ChangePlayerPacket p;
    p.player_id = in.u16();
    p.kind = in.u8();
    if (!in.ok || p.kind > 9) return fail("malformed ChangePlayer(17) header");
    if (p.kind == 8 || p.kind == 9) {
        const bool value = in.boolean();
        if (!in.ok) return fail("malformed ChangePlayer(17) boolean");
        (p.kind == 8 ? p.mode_visibility_first : p.mode_visibility_second) = value;
    }
    return complete(in, p, "ChangePlayer(17)");
}

// A fixed prefix, then both property counts and one more byte, then the integers and the floats.
// The counts stand together ahead of the lists, so both are checked before either list is read.
RuntimeDecodeResult decode_create_entity(In& in) {
    CreateEntityPacket p;
    p.entity_id = in.u16();
    p.kind = in.u8();
    p.team = in.u8();
    p.owner_id = in.u8();
    p.position = in.fixed3();
    p.velocity = in.fixed3();
    p.yaw = in.fixed();
    p.color = in.fixed3();
    p.extra_value = in.fixed();
    p.face = in.u8();
    p.timer = in.fixed();
    if (!in.ok) return fail("malformed CreateEntity(21) prefix");
    const std::size_t ints = in.u8();
    const std::size_t floats = in.u8();
    p.extra_byte = in.u8();
    // A count above 64 is refused here as malformed; a count within the limit but with too few
    // bytes behind it is reported as truncated by the loops below.
    if (!in.ok || ints > max_entity_properties || floats > max_entity_properties)
        return fail("malformed CreateEntity(21) properties");
    reserve_bounded(p.int_properties, ints, in, 4);
    for (std::size_t i = 0; i < ints; ++i) {
        p.int_properties.push_back(in.i32());
        if (!in.ok) return fail("truncated CreateEntity(21) integer properties");
    }
    // A fixed value takes at least 2 bytes here, against 4 for an integer above.
    reserve_bounded(p.float_properties, floats, in, 2);
    for (std::size_t i = 0; i < floats; ++i) {
        p.float_properties.push_back(in.fixed());
        if (!in.ok) return fail("truncated CreateEntity(21) float properties");
    }
    return complete(in, std::move(p), "CreateEntity(21)");
}

// A name that reaches a file lookup is refused once the packet is otherwise
// complete, so the other texts keep their precedence.
bool unsafe_name_at_end(const In& in, const std::string& name) {
    return in.r.at_end() && !safe_server_asset_name(name);
}

// Shared tail of the two sound packets. The caller has already read the leading id or name into p,
// and a failure of that read is caught by the ok test in here. The flags decide the layout: with 3
// the order is value_a, value_b, loop_id, position, value_c; with 0 it stops after value_b.
template <typename Record>
RuntimeDecodeResult decode_sound(In& in, Record p, const char* tag) {
    // Bits above the lowest two are ignored, unlike in TeamProgress and GenericVoteMessage, where
    // unknown bits fail the packet.
    const std::uint8_t flags = in.u8();
    p.looping = (flags & 1) != 0;
    p.positional = (flags & 2) != 0;
    p.value_a = in.fixed();
    p.value_b = in.fixed();
    if (p.looping) p.loop_id = in.u8();
    if (p.positional) {
        p.position = in.fixed3();
        p.value_c = in.fixed();
    }
    if (!in.ok) return fail(std::string("malformed ") + tag);
    // if constexpr keeps the name test out of the PlaySoundPacket version, which is identified by
    // sound_id.
    if constexpr (std::is_same_v<Record, PlayAmbientSoundPacket>) {
        if (unsafe_name_at_end(in, p.name)) return fail("unsafe PlayAmbientSound(24) sound name");
    }
    return complete(in, std::move(p), tag);
}

RuntimeDecodeResult decode_create_ambient_sound(In& in) {
    CreateAmbientSoundPacket p;
    p.name = in.text(max_sound_name);
    p.emitter = in.u8();
    const std::size_t count = in.u8();
    if (!in.ok || count > max_ambient_points) return fail("malformed CreateAmbientSound(22)");
    // A corner is three 16-bit numbers, hence 6 bytes.
    reserve_bounded(p.points, count, in, 6);
    for (std::size_t i = 0; i < count; ++i) {
        p.points.push_back(in.corner());
        if (!in.ok) return fail("truncated CreateAmbientSound(22) points");
    }
    if (unsafe_name_at_end(in, p.name)) return fail("unsafe CreateAmbientSound(22) sound name");
    return complete(in, std::move(p), "CreateAmbientSound(22)");
}

RuntimeDecodeResult decode_play_ambient_sound(In& in) {
    PlayAmbientSoundPacket p;
    p.name = in.text(max_sound_name);
    return decode_sound(in, std::move(p), "PlayAmbientSound(24)");
}

RuntimeDecodeResult decode_play_music(In& in) {
    PlayMusicPacket p;
    p.name = in.text(max_sound_name);
    p.value = in.fixed();
    if (!in.ok) return fail("malformed PlayMusic(26)");
    if (unsafe_name_at_end(in, p.name)) return fail("unsafe PlayMusic(26) music name");
    return complete(in, std::move(p), "PlayMusic(26)");
}

RuntimeDecodeResult decode_fog_color(In& in) {
    const std::uint8_t zero = in.u8();
    FogColorPacket p;
    p.color = in.color();
    // The byte ahead of the colour must be 0; another value fails the packet.
    if (!in.ok || zero != 0) return fail("malformed FogColor(74)");
    return complete(in, p, "FogColor(74)");
}

RuntimeDecodeResult decode_skybox(In& in) {
    SkyboxDataPacket p;
    p.name = in.text(max_skybox_name);
    // The name is tested before the end of the packet is, so a bad name wins over trailing bytes
    // here, the reverse of the sound decoders. Missing and refused names share one error text.
    if (!in.ok || !safe_skybox_name(p.name))
        return fail("malformed or unsafe SkyboxData(51) definition name");
    return complete(in, std::move(p), "SkyboxData(51)");
}

// Needs no upper limit test, because the count is a single byte. Each entry keeps its four bytes
// in wire order, without the reordering color() does.
RuntimeDecodeResult decode_ground_colors(In& in) {
    const std::size_t count = in.u8();
    if (!in.ok) return fail("malformed SetGroundColors(118) count");
    SetGroundColorsPacket p;
    reserve_bounded(p.entries, count, in, 4);
    for (std::size_t i = 0; i < count; ++i) {
        // Reads through the reader directly, which leaves ok unchanged, so the result itself has
        // to be tested.
        const auto entry = in.r.bytes(4);
        if (!entry) return fail("truncated SetGroundColors(118) palette");
        p.entries.push_back({(*entry)[0], (*entry)[1], (*entry)[2], (*entry)[3]});
    }
    return complete(in, std::move(p), "SetGroundColors(118)");
}

RuntimeDecodeResult decode_billboard(In& in) {
    MinimapBillboardPacket p;
    p.billboard_id = in.u16();
    p.billboard_byte = in.u8();
    p.color = in.color();
    p.position = in.fixed3();
    p.label = in.text(max_billboard_label);
    p.flag = in.boolean();
    if (!in.ok) return fail("malformed MinimapBillboard(41)");
    return complete(in, std::move(p), "MinimapBillboard(41)");
}

// Tested stage by stage so that the error tells where the packet broke off. The two corners are
// taken as they come; minimum is not compared with maximum.
RuntimeDecodeResult decode_zone(In& in) {
    MinimapZonePacket p;
    p.zone_byte_a = in.u8();
    p.color = in.color();
    if (!in.ok) return fail("malformed MinimapZone(43) header");
    p.minimum = in.corner();
    if (!in.ok) return fail("truncated MinimapZone(43) minimum");
    p.maximum = in.corner();
    if (!in.ok) return fail("truncated MinimapZone(43) maximum");
    p.value = in.fixed();
    p.zone_byte_b = in.u8();
    p.flag = in.boolean();
    if (!in.ok) return fail("malformed MinimapZone(43) tail");
    return complete(in, p, "MinimapZone(43)");
}

// Two corners and nothing else. With ordered set, each axis of maximum must be at least that of
// minimum, and equal values pass: 10,10,5 to 10,20,5 is accepted, 10,10,5 to 10,20,4 fails on the
// third axis. LockToZone asks for this, MinimapZoneClear does not.
template <typename Record>
RuntimeDecodeResult decode_corners(In& in, const char* name, bool ordered) {
    Record p;
    p.minimum = in.corner();
    if (!in.ok) return fail(std::string("truncated ") + name + " minimum");
    p.maximum = in.corner();
    if (!in.ok) return fail(std::string("truncated ") + name + " maximum");
    if (ordered) {
        for (std::size_t i = 0; i < 3; ++i)
            if (p.maximum[i] < p.minimum[i])
                return fail(std::string("malformed ") + name + " bounds");
    }
    return complete(in, p, name);
}

// One layout for the four per-team switches. Only teams 2 and 3 are accepted; LockTeam, which also
// allows 0, is decoded separately.
template <typename Record>
RuntimeDecodeResult decode_team_rule(In& in, const char* tag) {
    Record p;
    p.team = in.u8();
    p.enabled = in.boolean();
    if (!in.ok || (p.team != 2 && p.team != 3)) return fail(std::string("malformed ") + tag);
    return complete(in, p, tag);
}

RuntimeDecodeResult decode_territory(In& in) {
    TerritoryBaseStatePacket p;
    p.base_id = in.u8();
    p.state = in.u8();
    if (!in.ok || p.state > 7) return fail("malformed TerritoryBaseState(106)");
    // States 3, 4, 6 and 7 end after the state byte. For them the teams and the progress keep
    // their defaults, and any further byte is refused as trailing.
    if (p.state == 0 || p.state == 1 || p.state == 2 || p.state == 5) {
        p.first_team = in.u8();
        p.second_team = in.u8();
        p.progress = in.fixed();
        // Or-ing tests both teams at once: 3 is binary 11, so the result exceeds 3 exactly when
        // one of them does. 1 and 2 give 3 and pass, 4 and 0 give 4 and fail.
        if (!in.ok || (p.first_team | p.second_team) > 3)
            return fail("malformed TerritoryBaseState(106)");
    }
    return complete(in, p, "TerritoryBaseState(106)");
}

// The fourth flag bit selects the form: set, one fixed percentage follows; clear, a numerator and
// a denominator of 32 bits each. Flags 9 therefore mean display_flag_0 with a percentage. The icon
// comes last in both forms.
RuntimeDecodeResult decode_team_progress(In& in) {
    TeamProgressPacket p;
    p.team = in.u8();
    const std::uint8_t flags = in.u8();
    if (!in.ok || flags >= 16) return fail("malformed TeamProgress(117) header");
    p.display_flag_0 = (flags & 1) != 0;
    p.display_flag_1 = (flags & 2) != 0;
    p.display_flag_2 = (flags & 4) != 0;
    p.percentage_form = (flags & 8) != 0;
    if (p.percentage_form) {
        p.percentage = in.fixed();
        if (!in.ok) return fail("malformed TeamProgress(117) percent");
    } else {
        // The fraction is passed on as received, a zero denominator included, so code that divides
        // has to test it.
        p.numerator = in.i32();
        p.denominator = in.i32();
        if (!in.ok) return fail("malformed TeamProgress(117) fraction");
    }
    p.icon = in.u8();
    if (!in.ok) return fail("malformed TeamProgress(117) icon");
    return complete(in, p, "TeamProgress(117)");
}

RuntimeDecodeResult decode_localised(In& in) {
    LocalisedMessagePacket p;
    p.message_type = in.u8();
    p.first_flag = in.boolean();
    p.key = in.text(max_localised_text);
    const std::size_t count = in.u8();
    if (!in.ok || count > max_localised_parameters)
        return fail("malformed LocalisedMessage(50) header");
    // A text takes at least one byte even when empty, so the bytes left are an upper bound for the
    // number of parameters.
    reserve_bounded(p.parameters, count, in, 1);
    for (std::size_t i = 0; i < count; ++i) {
        p.parameters.push_back(in.text(max_localised_text));
        if (!in.ok) return fail("truncated LocalisedMessage(50) parameters");
    }
    p.override_flag = in.boolean();
    if (!in.ok) return fail("malformed LocalisedMessage(50) override flag");
    return complete(in, std::move(p), "LocalisedMessage(50)");
}

RuntimeDecodeResult decode_help(In& in) {
    HelpMessagePacket p;
    const auto word = in.r.bytes(4);
    // This read bypasses In and does not clear ok, so it needs its own test.
    if (!word) return fail("malformed HelpMessage(109) header");
    // The first byte is the most significant. The bytes 41 20 00 00 in hex give 0x41200000, which
    // is 10.0 seconds.
    const std::uint32_t bits = (static_cast<std::uint32_t>((*word)[0]) << 24) |
                               (static_cast<std::uint32_t>((*word)[1]) << 16) |
                               (static_cast<std::uint32_t>((*word)[2]) << 8) | (*word)[3];
    p.display_time = std::bit_cast<float>(bits);
    const std::size_t count = in.u8();
    // The finite test is needed for NaN, which compares false with both bounds and would pass
    // them. 0 and 120 themselves are allowed.
    if (!in.ok || !std::isfinite(p.display_time) || p.display_time < 0.0f ||
        p.display_time > max_help_display_time || count > max_help_texts)
        return fail("malformed HelpMessage(109) header");
    reserve_bounded(p.texts, count, in, 1);
    for (std::size_t i = 0; i < count; ++i) {
        std::string text = in.text(max_help_text);
        if (!in.ok) return fail("truncated HelpMessage(109) strings");
        // Empty texts are read but dropped, so the list can be shorter than the announced count
        // and an index in it need not match the position on the wire.
        if (!text.empty()) p.texts.push_back(std::move(text));
    }
    return complete(in, std::move(p), "HelpMessage(109)");
}

RuntimeDecodeResult decode_vote(In& in) {
    GenericVoteMessagePacket p;
    p.vote_id = in.u8();
    p.vote_kind = in.u8();
    const std::size_t count = in.u16();
    if (!in.ok || p.vote_kind > max_vote_kind || count > max_vote_candidates)
        return fail("malformed GenericVoteMessage(47) header");
    // The count is at most 3 by now, so it can be reserved as announced without reserve_bounded.
    p.candidates.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        VoteCandidate candidate;
        candidate.text = in.text(max_vote_candidate_text);
        candidate.value = in.i32();
        if (!in.ok) return fail("truncated GenericVoteMessage(47) candidates");
        p.candidates.push_back(std::move(candidate));
    }
    p.first_text = in.text(max_vote_text);
    p.second_text = in.text(max_vote_text);
    const std::uint8_t flags = in.u8();
    // Three flag bits are defined; a value of 8 or more has an unknown bit and fails the packet.
    if (!in.ok || flags >= 8) return fail("malformed GenericVoteMessage(47) tail");
    p.flag_0 = (flags & 1) != 0;
    p.flag_1 = (flags & 2) != 0;
    p.flag_2 = (flags & 4) != 0;
    return complete(in, std::move(p), "GenericVoteMessage(47)");
}

// An optional minus sign and at least one digit, nothing else; the value must
// fit 64 bits and not be negative ("-0" is 0).
std::optional<std::int64_t> parse_rank_value(const std::string& text) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) at = 1;
    // Refuses an empty text and a lone minus sign.
    if (at >= text.size()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value never passes the signed 64-bit maximum
        // 9223372036854775807. At 922337203685477580 a next digit of 7 is still allowed and gives
        // exactly that maximum; 8 lowers the bound to 922337203685477579 and is refused.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // The sign matters only now that the whole value is known: "-0" passes as 0, "-5" fails.
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// Scores travel as decimal text, not as integers, so each entry is checked in two steps: first
// that both texts were read, then that both parse and the score did not go down. Equal scores are
// accepted. One bad entry fails the whole packet.
RuntimeDecodeResult decode_rank_ups(In& in) {
    const std::uint32_t count = in.u32();
    if (!in.ok || count > max_rank_ups) return fail("malformed RankUps(66) count");
    RankUpsPacket p;
    // Smallest entry: 4 bytes of reason and two empty texts of one byte each.
    reserve_bounded(p.entries, count, in, 6);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t reason = in.u32();
        if (!in.ok || reason > max_rank_up_reason) return fail("malformed RankUps(66) reason");
        const std::string previous = in.text(max_rank_up_text);
        const std::string next = in.text(max_rank_up_text);
        if (!in.ok) return fail("malformed RankUps(66) entry");
        const auto previous_value = parse_rank_value(previous);
        const auto new_value = parse_rank_value(next);
        if (!previous_value || !new_value || *new_value < *previous_value)
            return fail("malformed RankUps(66) score");
        p.entries.push_back({static_cast<std::int32_t>(reason), *previous_value, *new_value});
    }
    return complete(in, std::move(p), "RankUps(66)");
}

// The count comes first on the wire but the entries start only after the result code, so both are
// read before either is checked.
RuntimeDecodeResult decode_game_stats(In& in) {
    const std::uint32_t count = in.u32();
    GameStatsPacket p;
    const std::uint32_t code = in.u32();
    if (!in.ok || count > max_game_stats || code > max_game_result)
        return fail("malformed GameStats(67) header");
    p.result_code = static_cast<std::int32_t>(code);
    // Each entry is two 32-bit numbers, 8 bytes.
    reserve_bounded(p.entries, count, in, 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t player = in.u32();
        const std::uint32_t statistic = in.u32();
        if (!in.ok || player > max_game_stat_player || statistic > max_game_statistic)
            return fail("malformed GameStats(67) entry");
        p.entries.push_back(
            {static_cast<std::int32_t>(player), static_cast<std::int32_t>(statistic)});
    }
    return complete(in, std::move(p), "GameStats(67)");
}

RuntimeDecodeResult decode_ugc_objectives(In& in) {
    UgcObjectivesPacket p;
    p.ugc_mode = in.u8();
    const std::uint32_t count = in.u32();
    if (!in.ok || count > max_ugc_objectives) return fail("malformed UGCObjectives(68) header");
    // Smallest row: an empty text of one byte and a 4-byte value.
    reserve_bounded(p.objectives, count, in, 5);
    for (std::uint32_t i = 0; i < count; ++i) {
        UgcObjective row;
        row.text = in.text(max_ugc_objective_text);
        row.value = in.i32();
        if (!in.ok) return fail("truncated UGCObjectives(68) rows");
        p.objectives.push_back(std::move(row));
    }
    return complete(in, std::move(p), "UGCObjectives(68)");
}

RuntimeDecodeResult decode_initial_ugc_batch(In& in) {
    const std::uint32_t count = in.u32();
    if (!in.ok || count > max_initial_ugc_items) return fail("malformed InitialUGCBatch(98) count");
    InitialUgcBatchPacket p;
    // An item is always 8 bytes: mode 1, position 6, item 1.
    reserve_bounded(p.items, count, in, 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        InitialUgcItem item;
        item.mode = in.u8();
        if (!in.ok) return fail("truncated InitialUGCBatch(98) mode");
        item.position = in.corner();
        if (!in.ok) return fail("truncated InitialUGCBatch(98) position");
        item.item = in.u8();
        if (!in.ok) return fail("truncated InitialUGCBatch(98) item");
        p.items.push_back(item);
    }
    return complete(in, std::move(p), "InitialUGCBatch(98)");
}

bool png_prefix(std::span<const std::uint8_t> image) {
    // The size test comes first because std::equal reads four bytes from image without knowing
    // where it ends.
    return image.size() >= min_ugc_map_image &&
           std::equal(png_signature.begin(), png_signature.end(), image.begin());
}

// The announced length must match the bytes left exactly, so a short packet and one with extra
// bytes both fail here, before anything is copied. An image of length 0 is accepted and gives an
// empty image.
RuntimeDecodeResult decode_ugc_map_info(In& in) {
    const std::uint32_t length = in.u32();
    if (!in.ok || length > max_ugc_map_image || length != in.r.remaining())
        return fail("malformed UGCMapInfo(102) length");
    // Dereferenced without a test, which holds only because length was just found equal to the
    // bytes remaining.
    const auto image = *in.r.bytes(length);
    if (!image.empty() && !png_prefix(image)) return fail("UGCMapInfo(102) is not a PNG");
    UgcMapInfoPacket p;
    p.image.assign(image.begin(), image.end());
    return complete(in, std::move(p), "UGCMapInfo(102)");
}

// Passes the whole packet, id included, to the UGC control decoder and copies the result into the
// runtime variant. Its error text is handed on unchanged. A new control packet needs a branch here
// as well as a case in decode_runtime_packet, or it ends in the final error.
RuntimeDecodeResult decode_ugc_control(std::span<const std::uint8_t> bytes) {
    auto decoded = decode_ugc_control_packet(bytes);
    if (!decoded.packet) return fail(std::move(decoded.error));
    if (const auto* mode = std::get_if<SetUgcEditModePacket>(&*decoded.packet))
        return {RuntimePacket{*mode}, {}};
    if (const auto* message = std::get_if<UgcMessagePacket>(&*decoded.packet))
        return {RuntimePacket{*message}, {}};
    if (const auto* loading = std::get_if<UgcMapLoadingFromHostPacket>(&*decoded.packet))
        return {RuntimePacket{*loading}, {}};
    return fail("packet is not a supported runtime packet");
}

// Packets whose fields are one flat group with one error text.
template <typename Record, typename Read>
RuntimeDecodeResult flat(In& in, const char* tag, const char* error, Read read) {
    Record p;
    const bool valid = read(p);
    if (!in.ok || !valid) return fail(error);
    return complete(in, std::move(p), tag);
}

}  // namespace

// The first byte selects the decoder, and an id without a case is an error rather than an empty
// success. All cases share one In, except the UGC control ones, which start again from bytes.
RuntimeDecodeResult decode_runtime_packet(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return fail("empty runtime packet");
    In in{Reader(bytes)};
    switch (bytes[0]) {
        case packet_id::clock_sync:
            return flat<ClockSyncPacket>(in, "ClockSync(0)", "malformed ClockSync(0)",
                                         [&](auto& p) {
                                             p.client_time = in.i32();
                                             p.server_loop = in.i32();
                                             return true;
                                         });
        case packet_id::set_hp:
            return flat<SetHpPacket>(in, "SetHP(5)", "malformed SetHP(5)", [&](auto& p) {
                // One unsigned byte, so 0 to 255; it fits the signed 16-bit health that
                // Protocol168Roster::update_health takes.
                p.health = in.u8();
                p.damage_kind = in.u8();
                p.source = in.fixed3();
                return true;
            });
        case packet_id::set_ugc_edit_mode:
        case packet_id::ugc_message:
        case packet_id::ugc_map_loading_from_host:
            return decode_ugc_control(bytes);
        case packet_id::change_entity:
            return decode_change_entity(in);
        case packet_id::change_player:
            return decode_change_player(in);
        case packet_id::poi_focus:
            return flat<PoiFocusPacket>(in, "POIFocus(18)", "malformed POIFocus(18) target",
                                        [&](auto& p) {
                                            p.target = in.fixed3();
                                            return true;
                                        });
        case packet_id::destroy_entity:
            return flat<DestroyEntityPacket>(in, "DestroyEntity(19)", "malformed DestroyEntity(19)",
                                             [&](auto& p) {
                                                 p.entity_id = in.u16();
                                                 return true;
                                             });
        case packet_id::hit_entity:
            return flat<HitEntityPacket>(in, "HitEntity(20)", "malformed HitEntity(20)",
                                         [&](auto& p) {
                                             p.entity_id = in.u16();
                                             p.position = in.fixed3();
                                             p.hit_kind = in.u8();
                                             return true;
                                         });
        case packet_id::create_entity:
            return decode_create_entity(in);
        case packet_id::create_ambient_sound:
            return decode_create_ambient_sound(in);
        case packet_id::play_sound: {
            // Only the sound id is read here. Its failure is not tested on the spot, since
            // decode_sound tests ok after its own reads.
            PlaySoundPacket p;
            p.sound_id = in.u8();
            return decode_sound(in, p, "PlaySound(23)");
        }
        case packet_id::play_ambient_sound:
            return decode_play_ambient_sound(in);
        case packet_id::stop_sound:
            return flat<StopSoundPacket>(in, "StopSound(25)", "malformed StopSound(25)",
                                         [&](auto& p) {
                                             p.loop_id = in.u8();
                                             return true;
                                         });
        case packet_id::play_music:
            return decode_play_music(in);
        case packet_id::stop_music:
            // Packets without fields go straight to complete, so a single extra byte makes them
            // fail.
            return complete(in, StopMusicPacket{}, "StopMusic(27)");
        case packet_id::prefab_complete:
            return complete(in, PrefabCompletePacket{}, "PrefabComplete(29)");
        case packet_id::explode_corpse:
            return flat<ExplodeCorpsePacket>(in, "ExplodeCorpse(36)", "malformed ExplodeCorpse(36)",
                                             [&](auto& p) {
                                                 p.player_id = in.u8();
                                                 p.flag = in.boolean();
                                                 return true;
                                             });
        case packet_id::minimap_billboard:
            return decode_billboard(in);
        case packet_id::minimap_billboard_clear:
            return flat<MinimapBillboardClearPacket>(in, "MinimapBillboardClear(42)",
                                                     "malformed MinimapBillboardClear(42)",
                                                     [&](auto& p) {
                                                         p.billboard_id = in.u16();
                                                         return true;
                                                     });
        case packet_id::minimap_zone:
            return decode_zone(in);
        case packet_id::minimap_zone_clear:
            return decode_corners<MinimapZoneClearPacket>(in, "MinimapZoneClear(44)", false);
        case packet_id::kill_action:
            return flat<KillActionPacket>(in, "KillAction(46)", "malformed KillAction(46)",
                                          [&](auto& p) {
                                              p.victim_id = in.u8();
                                              p.killer_id = in.u8();
                                              p.kill_kind = in.u8();
                                              p.respawn_time = in.u8();
                                              p.fifth_value = in.u8();
                                              p.first_relationship = in.boolean();
                                              p.second_relationship = in.boolean();
                                              return true;
                                          });
        case packet_id::generic_vote_message:
            return decode_vote(in);
        case packet_id::chat_message:
            return flat<ChatMessagePacket>(in, "ChatMessage(49)", "malformed ChatMessage(49)",
                                           [&](auto& p) {
                                               p.player_id = in.u8();
                                               p.chat_type = in.u8();
                                               // Wider than what encode_packet accepts: any chat
                                               // type, an empty text and up to 1024 bytes all
                                               // decode.
                                               p.text = in.text(max_chat_text);
                                               return true;
                                           });
        case packet_id::localised_message:
            return decode_localised(in);
        case packet_id::skybox_data:
            return decode_skybox(in);
        case packet_id::map_ended:
            return complete(in, MapEndedPacket{}, "MapEnded(52)");
        case packet_id::show_game_stats:
            return complete(in, ShowGameStatsPacket{}, "ShowGameStats(53)");
        case packet_id::player_left:
            return flat<PlayerLeftPacket>(in, "PlayerLeft(64)", "malformed PlayerLeft(64)",
                                          [&](auto& p) {
                                              p.player_id = in.u8();
                                              return true;
                                          });
        case packet_id::rank_ups:
            return decode_rank_ups(in);
        case packet_id::game_stats:
            return decode_game_stats(in);
        case packet_id::ugc_objectives:
            return decode_ugc_objectives(in);
        case packet_id::pick_pickup:
            return flat<PickPickupPacket>(in, "PickPickup(70)", "malformed PickPickup(70)",
                                          [&](auto& p) {
                                              p.player_id = in.u8();
                                              p.pickup = in.u8();
                                              p.burden = in.boolean();
                                              return true;
                                          });
        case packet_id::force_show_scores:
            return flat<ForceShowScoresPacket>(in, "ForceShowScores(72)",
                                               "malformed ForceShowScores(72) flag", [&](auto& p) {
                                                   p.show = in.boolean();
                                                   return true;
                                               });
        case packet_id::show_text_message:
            return flat<ShowTextMessagePacket>(
                in, "ShowTextMessage(73)", "malformed ShowTextMessage(73)", [&](auto& p) {
                    p.text_id = in.u8();
                    // The range result is kept rather than returned at once, so that value is
                    // still read and the end-of-packet check later sees the right position.
                    const bool valid = p.text_id <= max_text_message_id;
                    p.value = in.fixed();
                    return valid;
                });
        case packet_id::fog_color:
            return decode_fog_color(in);
        case packet_id::lock_team:
            return flat<LockTeamPacket>(in, "LockTeam(79)", "malformed LockTeam(79)", [&](auto& p) {
                p.team = in.u8();
                p.locked = in.boolean();
                // Team 0 is allowed here in addition to 2 and 3, which is why this does not use
                // decode_team_rule.
                return p.team == 0 || p.team == 2 || p.team == 3;
            });
        case packet_id::team_lock_class:
            return decode_team_rule<TeamLockClassPacket>(in, "TeamLockClass(80)");
        case packet_id::team_lock_score:
            return decode_team_rule<TeamLockScorePacket>(in, "TeamLockScore(81)");
        case packet_id::team_infinite_blocks:
            return decode_team_rule<TeamInfiniteBlocksPacket>(in, "TeamInfiniteBlocks(82)");
        case packet_id::team_map_visibility:
            return decode_team_rule<TeamMapVisibilityPacket>(in, "TeamMapVisibility(83)");
        case packet_id::display_countdown:
            return flat<DisplayCountdownPacket>(in, "DisplayCountdown(84)",
                                                "malformed DisplayCountdown(84)", [&](auto& p) {
                                                    p.clock = in.f32();
                                                    // The clock is a raw 32-bit float, so NaN and
                                                    // infinity have to be refused here. Negative values
                                                    // pass.
                                                    return std::isfinite(p.clock);
                                                });
        case packet_id::set_score:
            return flat<SetScorePacket>(in, "SetScore(85)", "malformed SetScore(85)", [&](auto& p) {
                p.scope = in.u8();
                p.award_kind = in.u8();
                p.target = in.u8();
                p.score = in.i32();
                // Only scope is limited, to 0 or 1. award_kind, target and the signed score are
                // passed on as received.
                return p.scope <= 1;
            });
        case packet_id::initial_ugc_batch:
            return decode_initial_ugc_batch(in);
        case packet_id::ugc_map_info:
            return decode_ugc_map_info(in);
        case packet_id::territory_base_state:
            return decode_territory(in);
        case packet_id::lock_to_zone:
            return decode_corners<LockToZonePacket>(in, "LockToZone(108)", true);
        case packet_id::help_message:
            return decode_help(in);
        case packet_id::team_progress:
            return decode_team_progress(in);
        case packet_id::set_ground_colors:
            return decode_ground_colors(in);
        default:
            return fail("packet is not a supported runtime packet");
    }
}

Bytes encode_packet(const ClockSyncPacket& packet) {
    // Braces make a vector holding the id as its one byte; parentheses would make the id the
    // vector's length.
    Bytes out{packet_id::clock_sync};
    // One id byte and two 32-bit numbers.
    out.reserve(9);
    put_u32(out, static_cast<std::uint32_t>(packet.client_time));
    put_u32(out, static_cast<std::uint32_t>(packet.server_loop));
    return out;
}

// Returns an empty vector for a text that is empty, longer than 200 bytes or contains a zero byte,
// and for a chat type above 3. The length counts bytes, not characters. Callers have to test for
// the empty result before sending.
Bytes encode_packet(const ChatMessagePacket& packet) {
    if (packet.chat_type > max_chat_type || packet.text.empty() ||
        packet.text.size() > max_client_chat_text || packet.text.find('\0') != std::string::npos)
        return {};
    Bytes out{packet_id::chat_message, packet.player_id, packet.chat_type};
    put_string(out, packet.text);
    return out;
}

Bytes encode_packet(const SkyboxDataPacket& packet) {
    // The same name rule decode_skybox applies, so a name refused on receipt is not sent either.
    if (!safe_skybox_name(packet.name)) return {};
    Bytes out{packet_id::skybox_data};
    put_string(out, packet.name);
    return out;
}

Bytes encode_packet(const UgcMapInfoPacket& packet) {
    // Stricter than the decoder about empty images: png_prefix wants at least 8 bytes, so an empty
    // image is refused here although decode_ugc_map_info accepts length 0.
    if (packet.image.size() > max_ugc_map_image || !png_prefix(packet.image)) return {};
    Bytes out{packet_id::ugc_map_info};
    // One id byte and the 4-byte length precede the image.
    out.reserve(5 + packet.image.size());
    put_u32(out, static_cast<std::uint32_t>(packet.image.size()));
    out.insert(out.end(), packet.image.begin(), packet.image.end());
    return out;
}

Bytes encode_packet(const SetGroundColorsPacket& packet) {
    if (packet.entries.size() > max_ground_colors) return {};
    // The size test above keeps the count within its single byte; 256 entries would wrap to 0.
    Bytes out{packet_id::set_ground_colors, static_cast<std::uint8_t>(packet.entries.size())};
    for (const auto& entry : packet.entries)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

// Builds a vote with the same field order decode_vote reads: vote id, kind 1, a count of one, the
// chosen candidate with value 0, two empty texts and the flags. An empty choice, one over 128
// bytes or one containing a zero byte gives an empty vector.
Bytes encode_generic_vote_cast(std::uint8_t vote_id, const std::string& choice) {
    if (choice.empty() || choice.size() > max_vote_candidate_text ||
        choice.find('\0') != std::string::npos)
        return {};
    Bytes out{packet_id::generic_vote_message, vote_id, 1};
    put_u16(out, 1);
    put_string(out, choice);
    // The candidate's value, which follows its text on the wire and must be present even though it
    // is 0.
    put_u32(out, 0);
    put_u8(out, 0);  // empty first text
    put_u8(out, 0);  // empty second text
    put_u8(out, 0);  // no vote flags
    return out;
}

}  // namespace quarrion::network
