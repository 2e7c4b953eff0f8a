#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The server's side of protocol 168: every packet the server sends, written
// field by field from the wire layouts. The stand-in server and the tests'
// scripted server both build their packets here, and nothing here calls the
// client's encoders, so that a fault on one side cannot hide one on the other.
namespace quarrion::stand_in::wire {

using Bytes = std::vector<std::uint8_t>;

void u8(Bytes& out, std::uint8_t value);
void u16(Bytes& out, std::uint16_t value);
void u32(Bytes& out, std::uint32_t value);
void f32(Bytes& out, float value);
// The 16-bit sign-and-magnitude number in 1/64 units (not finite: 0).
void fixed(Bytes& out, double value);
void text(Bytes& out, const std::string& value);  // bytes and a NUL
Bytes cat(std::initializer_list<Bytes> parts);

// Server datagram: prefix and a literal-only LZF stream.
Bytes lzf_literal_stream(std::span<const std::uint8_t> packet);
Bytes server_datagram(std::span<const std::uint8_t> packet, char prefix = '0');
// Client datagram body unmasked with the ticket (the '0' prefix removed).
Bytes unmask_client_datagram(std::span<const std::uint8_t> datagram,
                             std::span<const std::uint8_t> key);

// InitialInfo(114).
struct InitialInfoFields {
    std::array<std::string, 5> mode_strings{"tdm", "", "", "", ""};
    std::string server_name = "Quarrion";
    std::string map_name;
    std::string map_identity_text;
    std::uint32_t map_identity_code = 0;
    std::uint8_t mode_key = 0;
    std::uint8_t ugc_role = 0;  // 0 ordinary match, 1 and 2 UGC editing
    std::uint16_t query_port = 0;
    std::array<std::uint8_t, 11> header_flags{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    std::string class_rules_name = "rules";
    std::array<std::uint8_t, 3> rules_flags{1, 0, 1};
    double rules_scale = 1.0;
    double block_health = 1.0;
    Bytes class_rule_ids;
    Bytes excluded_class_ids;
    std::vector<double> movement_multipliers;
    Bytes prefab_sets;
    bool player_score_visible = true;
    std::vector<std::array<std::uint8_t, 4>> ground_rows;
    std::uint8_t ground_terminator = 0;
    std::array<std::uint8_t, 4> combat_flags{1, 0, 0, 0};
    std::uint8_t ugc_mode = 0;
    bool with_flight = false;
    std::uint8_t flight_version = 2;
    std::uint8_t flight_policy = 5;
    std::uint16_t flight_amount = 320;
    std::array<std::uint16_t, 6> flight_rates{64, 128, 192, 256, 320, 384};
    std::array<std::uint16_t, 2> flight_tuning{512, 1024};
};
Bytes initial_info(const InitialInfoFields& fields);

// The body of an entity as CreateEntity(21), WorldUpdate(2) and StateData(45)
// carry it.
struct EntityFields {
    std::uint16_t id = 0;
    std::uint8_t kind = 0;
    std::uint8_t team = 0;
    std::uint8_t owner = 0;
    std::array<double, 3> position{};
    std::array<double, 3> velocity{};
    double yaw = 0.0;
    std::array<double, 3> color{};
    double extra_value = 0.0;
    std::uint8_t face = 0;
    double timer = 0.0;
    std::vector<std::int32_t> ints;
    std::vector<double> floats;
    std::uint8_t extra_byte = 0;
};
void entity_body(Bytes& out, const EntityFields& entity);

struct TeamFields {
    std::string name;
    std::array<std::uint8_t, 3> color{};  // red, green, blue
    std::int32_t value = 0;
    std::uint8_t flags = 0;
    Bytes class_ids;
};

// StateData(45). Colours are red, green, blue; vectors and screenshot points
// are in wire order.
struct StateDataFields {
    std::uint8_t player_id = 0;
    std::array<std::uint8_t, 3> fog{128, 160, 192};
    double gravity = 1.0;
    std::array<std::uint8_t, 3> light_1{255, 255, 255};
    std::array<double, 3> light_vector_1{0.0, 0.5, -1.0};
    std::array<std::uint8_t, 3> light_2{128, 128, 128};
    std::array<double, 3> light_vector_2{0.0, -0.5, 1.0};
    std::array<std::uint8_t, 3> light_3{64, 64, 64};
    double light_scalar_1 = 0.25;
    double light_scalar_2 = 1.0;
    std::array<std::uint8_t, 3> mode_fields{};
    std::array<TeamFields, 2> teams;
    std::uint8_t options = 0;
    std::vector<std::string> prefab_names;
    std::vector<EntityFields> entities;
    std::vector<std::array<double, 3>> screenshot_points;
    std::vector<std::array<double, 3>> screenshot_rotations;
    bool map_ended = false;
};
Bytes state_data(const StateDataFields& fields);
Bytes skybox_data(const std::string& name);

// CreatePlayer(28).
struct CreatePlayerFields {
    std::uint8_t player_id = 0;
    std::uint8_t create_flag = 0;
    std::uint8_t class_id = 0;
    std::uint8_t team = 0;
    std::uint8_t dead = 0;
    std::uint8_t role_code = 0;
    std::array<double, 3> position{};
    std::array<double, 3> orientation{1.0, 0.0, 0.0};
    std::string name;
    Bytes loadout;
    std::vector<std::string> prefabs;
};
Bytes create_player(const CreatePlayerFields& fields);

Bytes map_data_validation(std::uint32_t crc);
Bytes play_sound(std::uint8_t sound, std::array<std::uint8_t, 3> tail = {1, 2, 3});

// Runtime and terrain packets of a live match, field by field. Colours are
// red, green, blue.
Bytes clock_sync(std::int32_t client_time, std::int32_t server_loop);
Bytes set_hp(std::uint8_t health, std::uint8_t damage_kind, std::array<double, 3> source);
Bytes set_color(std::uint8_t player_id, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
Bytes block_build(std::uint32_t sequence, std::uint8_t player_id, std::int16_t x, std::int16_t y,
                  std::int16_t z, std::uint8_t block_type);
Bytes block_build_colored(std::uint32_t sequence, std::uint8_t player_id,
                          std::array<std::int16_t, 3> cell, std::uint32_t rgb);
Bytes block_liberate(std::uint32_t sequence, std::uint8_t player_id,
                     std::array<std::int16_t, 3> cell);
Bytes paint_block(std::uint32_t sequence, std::int16_t x, std::int16_t y, std::int16_t z,
                  std::uint8_t red, std::uint8_t green, std::uint8_t blue);
Bytes block_line(std::uint32_t sequence, std::uint8_t player_id, std::array<std::int16_t, 3> start,
                 std::array<std::int16_t, 3> end);
// Damage(37): damage in quarter units, position as floats.
Bytes damage(std::uint8_t player_id, std::uint8_t kind, std::uint8_t quarters, std::uint8_t face,
             bool collapse, std::uint8_t seed, std::array<float, 3> position,
             std::uint16_t entity = 0xFFFF);
// KillAction(46): the killer's kill streak beside the respawn time, and no
// domination or revenge between the two (the stand-in keeps none).
Bytes kill_action(std::uint8_t victim, std::uint8_t killer, std::uint8_t kind,
                  std::uint8_t respawn_seconds = 5, std::uint8_t killer_streak = 0);
Bytes chat_message(std::uint8_t player_id, std::uint8_t type, const std::string& message);
Bytes player_left(std::uint8_t player_id);
// SetScore(85): scope 0 a team, 1 a player.
Bytes set_score(std::uint8_t scope, std::uint8_t award_kind, std::uint8_t target,
                std::int32_t score);
// LocalisedMessage(50): a message kind, a localisation key and its parameters.
Bytes localised_message(std::uint8_t type, const std::string& key,
                        const std::vector<std::string>& parameters = {});
Bytes map_ended();
Bytes show_game_stats();
Bytes shoot_feedback(std::uint32_t sequence, std::uint8_t player_id, std::uint8_t tool,
                     std::uint32_t shot_tag, std::uint8_t seed);
Bytes shoot_response(std::uint8_t player_id, std::uint8_t hit, bool blood,
                     std::array<double, 3> position);
Bytes use_oriented_item(std::uint32_t sequence, std::uint8_t player_id, std::uint8_t tool,
                        double fuse, std::array<double, 3> position,
                        std::array<double, 3> velocity);
Bytes weapon_reload(std::uint8_t player_id, std::uint8_t tool, bool done);
Bytes set_class_loadout(std::uint8_t player_id, std::uint8_t class_id, const Bytes& tools,
                        const std::vector<std::string>& prefabs, const Bytes& ugc_tools);
Bytes restock(std::uint8_t player_id, std::uint8_t kind);
// SetUGCEditMode(12), UGCMessage(100), PlaceUGC(97), SetGroundColors(118).
Bytes set_ugc_edit_mode(std::uint8_t mode);
Bytes ugc_message(std::uint8_t command);
Bytes place_ugc(std::uint32_t sequence, std::array<std::int16_t, 3> cell, std::uint8_t item,
                bool add);
Bytes set_ground_colors(const std::vector<std::array<std::uint8_t, 4>>& entries);

// MinimapBillboard(41) with the label "a".
Bytes minimap_billboard(std::uint16_t id);
Bytes create_entity(const EntityFields& entity);
// A map transfer chunk: id, percent, length, payload.
Bytes chunk(std::uint8_t id, std::uint8_t percent, const Bytes& payload);

// One player row of WorldUpdate(2).
struct PlayerRowFields {
    std::uint8_t player_id = 0;
    std::array<float, 3> position{};
    std::array<float, 3> orientation{1.0f, 0.0f, 0.0f};
    std::array<float, 3> velocity{};
    std::uint16_t aux_word = 0;
    std::int32_t applied_loop = 0;
    std::int16_t health = 100;
    std::uint8_t movement_flags = 0;
    std::uint8_t action_flags = 0;
    std::uint8_t state_flags = 0;
    std::uint8_t tool = 255;
    std::uint8_t pickup = 255;
    double jetpack_fuel = 100.0;
    double aux_value_1 = 0.0;
    double aux_value_2 = 0.0;
};
Bytes world_update(std::uint32_t loop, const std::vector<PlayerRowFields>& rows,
                   const std::vector<EntityFields>& entities = {});

// GenericVoteMessage(47): kind 0 start, 2 update, 3 result; at most three
// candidates (text and count); flags bit 0 allow change, 1 close after the
// cast, 2 may vote.
Bytes generic_vote(std::uint8_t vote_id, std::uint8_t kind,
                   const std::vector<std::pair<std::string, std::int32_t>>& candidates,
                   const std::string& first, const std::string& second, std::uint8_t flags);

// A player's equipped cosmetics, the frame beside protocol 168 that carries
// them: byte 240, "QVC1", then {"player_id": N, "items": {slot: item, ...}}
// as compact JSON. The caller keeps to the frame's limits (at most 64 items,
// slots of 1 to 32 bytes, items of 1 to 80 of a-z, 0-9 and '-').
inline constexpr std::uint8_t cosmetic_frame_id = 240;
inline constexpr std::size_t cosmetic_frame_max_bytes = 8'192;
Bytes cosmetic_appearance(std::uint8_t player_id,
                          const std::vector<std::pair<std::string, std::string>>& items);

// The full ordered MapSync records of a whole 512 x 512 VXL (x and y before
// each column), or nothing when the bytes are not exactly such a map.
std::optional<Bytes> full_map_records(std::span<const std::uint8_t> vxl);
Bytes zlib_compress(std::span<const std::uint8_t> bytes);
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);
// MapSyncStart, chunks of at most 1,024 bytes with rising percentages, and
// MapSyncEnd.
std::vector<Bytes> map_sync_packets(std::span<const std::uint8_t> compressed);

}  // namespace quarrion::stand_in::wire
