#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "network/protocol168/packets/ugc.h"

// The match-runtime packets that carry state other than terrain, tools,
// weapons, players and world updates: clock, health, server entities, sound,
// music and sky, minimap and team rules, messages, votes and results, and the
// UGC runtime packets. One decoder for all of them and the client's encoders.
namespace quarrion::network {

using Vec3f = std::array<float, 3>;
using Corner16 = std::array<std::int16_t, 3>;
using Rgb8 = std::array<std::uint8_t, 3>;  // red, green, blue

struct ClockSyncPacket {
    std::int32_t client_time = 0;  // steady-clock milliseconds modulo 10000
    std::int32_t server_loop = 0;
};

struct SetHpPacket {
    std::uint8_t health = 0;
    std::uint8_t damage_kind = 0;
    Vec3f source{};
};

struct ChangeEntityPacket {
    std::uint16_t entity_id = 0;
    std::uint8_t action = 0;  // 0 to 7: which one value below is named
    std::uint8_t state = 0;
    Vec3f position{};
    Vec3f velocity{};
    std::uint8_t player = 0;
    Vec3f forward{};
    std::int16_t target = -1;
    float fuse = 0.0f;
    float ammo = 0.0f;
};

struct ChangePlayerPacket {
    std::uint16_t player_id = 0;
    std::uint8_t kind = 0;  // 0 to 9
    bool mode_visibility_first = false;
    bool mode_visibility_second = false;
};

struct PoiFocusPacket {
    Vec3f target{};
};

struct DestroyEntityPacket {
    std::uint16_t entity_id = 0;
};

struct HitEntityPacket {
    std::uint16_t entity_id = 0;
    Vec3f position{};
    std::uint8_t hit_kind = 0;  // 2 melee, anything else a bullet
};

struct CreateEntityPacket {
    std::uint16_t entity_id = 0;
    std::uint8_t kind = 0;
    std::uint8_t team = 0;
    std::uint8_t owner_id = 0;
    Vec3f position{};
    Vec3f velocity{};
    float yaw = 0.0f;
    Vec3f color{};  // red, green, blue, each 0 to 255
    float extra_value = 0.0f;
    std::uint8_t face = 0;
    float timer = 0.0f;
    std::uint8_t extra_byte = 0;
    std::vector<std::int32_t> int_properties;
    std::vector<float> float_properties;
};

struct PrefabCompletePacket {};

struct ExplodeCorpsePacket {
    std::uint8_t player_id = 0;
    bool flag = false;
};

struct KillActionPacket {
    std::uint8_t victim_id = 0;
    std::uint8_t killer_id = 0;
    std::uint8_t kill_kind = 0;
    std::uint8_t respawn_time = 0;
    std::uint8_t fifth_value = 0;
    bool first_relationship = false;
    bool second_relationship = false;
};

struct PlayerLeftPacket {
    std::uint8_t player_id = 0;
};

struct PickPickupPacket {
    std::uint8_t player_id = 0;
    std::uint8_t pickup = 0;
    bool burden = false;
};

// Sound, music and atmosphere.
struct CreateAmbientSoundPacket {
    std::string name;
    std::uint8_t emitter = 0;
    std::vector<Corner16> points;
};

struct PlaySoundPacket {
    std::uint8_t sound_id = 0;
    bool looping = false;
    bool positional = false;
    float value_a = 0.0f;
    float value_b = 0.0f;
    std::uint8_t loop_id = 0;
    Vec3f position{};
    float value_c = 0.0f;
};

struct PlayAmbientSoundPacket {
    std::string name;
    bool looping = false;
    bool positional = false;
    float value_a = 0.0f;
    float value_b = 0.0f;
    std::uint8_t loop_id = 0;
    Vec3f position{};
    float value_c = 0.0f;
};

struct StopSoundPacket {
    std::uint8_t loop_id = 0;
};

struct PlayMusicPacket {
    std::string name;
    float value = 0.0f;
};

struct StopMusicPacket {};

struct FogColorPacket {
    Rgb8 color{};
};

struct SkyboxDataPacket {
    std::string name;
};

struct SetGroundColorsPacket {
    std::vector<std::array<std::uint8_t, 4>> entries;  // wire order
};

// Minimap, zones and team rules.
struct MinimapBillboardPacket {
    std::uint16_t billboard_id = 0;
    std::uint8_t billboard_byte = 0;
    Rgb8 color{};
    Vec3f position{};
    std::string label;
    bool flag = false;
};

struct MinimapBillboardClearPacket {
    std::uint16_t billboard_id = 0;
};

struct MinimapZonePacket {
    std::uint8_t zone_byte_a = 0;
    Rgb8 color{};
    Corner16 minimum{};
    Corner16 maximum{};
    float value = 0.0f;
    std::uint8_t zone_byte_b = 0;
    bool flag = false;
};

struct MinimapZoneClearPacket {
    Corner16 minimum{};
    Corner16 maximum{};
};

struct LockToZonePacket {
    Corner16 minimum{};
    Corner16 maximum{};
};

struct LockTeamPacket {
    std::uint8_t team = 0;
    bool locked = false;
};

struct TeamLockClassPacket {
    std::uint8_t team = 0;
    bool enabled = false;
};

struct TeamLockScorePacket {
    std::uint8_t team = 0;
    bool enabled = false;
};

struct TeamInfiniteBlocksPacket {
    std::uint8_t team = 0;
    bool enabled = false;
};

struct TeamMapVisibilityPacket {
    std::uint8_t team = 0;
    bool enabled = false;
};

struct TerritoryBaseStatePacket {
    std::uint8_t base_id = 0;
    std::uint8_t state = 0;  // 0 to 7
    std::uint8_t first_team = 0;
    std::uint8_t second_team = 0;
    float progress = 0.5f;
};

struct TeamProgressPacket {
    std::uint8_t team = 0;
    bool display_flag_0 = false;
    bool display_flag_1 = false;
    bool display_flag_2 = false;
    bool percentage_form = false;
    float percentage = 0.0f;
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
    std::uint8_t icon = 0;
};

// Messages, votes and results.
struct ChatMessagePacket {
    std::uint8_t player_id = 0;
    std::uint8_t chat_type = 0;
    std::string text;
};

struct LocalisedMessagePacket {
    std::uint8_t message_type = 0;
    bool first_flag = false;
    std::string key;
    std::vector<std::string> parameters;
    bool override_flag = false;
};

struct HelpMessagePacket {
    float display_time = 0.0f;
    std::vector<std::string> texts;  // empty texts are not kept
};

struct ShowTextMessagePacket {
    std::uint8_t text_id = 0;  // 0 to 8
    float value = 0.0f;
};

struct VoteCandidate {
    std::string text;
    std::int32_t value = 0;

    friend bool operator==(const VoteCandidate&, const VoteCandidate&) = default;
};

struct GenericVoteMessagePacket {
    std::uint8_t vote_id = 0;
    std::uint8_t vote_kind = 0;
    std::vector<VoteCandidate> candidates;
    std::string first_text;
    std::string second_text;
    bool flag_0 = false;
    bool flag_1 = false;
    bool flag_2 = false;
};

struct DisplayCountdownPacket {
    float clock = 0.0f;
};

struct SetScorePacket {
    std::uint8_t scope = 0;  // 1 a player's score, 0 a team's
    std::uint8_t award_kind = 0;
    std::uint8_t target = 0;  // player id or team number
    std::int32_t score = 0;
};

struct ForceShowScoresPacket {
    bool show = false;
};

struct RankUpEntry {
    std::int32_t reason = 0;
    std::int64_t previous_value = 0;
    std::int64_t new_value = 0;

    friend bool operator==(const RankUpEntry&, const RankUpEntry&) = default;
};

struct RankUpsPacket {
    std::vector<RankUpEntry> entries;
};

struct GameStatEntry {
    std::int32_t player_id = 0;
    std::int32_t statistic = 0;

    friend bool operator==(const GameStatEntry&, const GameStatEntry&) = default;
};

struct GameStatsPacket {
    std::int32_t result_code = 0;
    std::vector<GameStatEntry> entries;
};

struct MapEndedPacket {};
struct ShowGameStatsPacket {};

// UGC runtime.
struct UgcObjective {
    std::string text;
    std::int32_t value = 0;

    friend bool operator==(const UgcObjective&, const UgcObjective&) = default;
};

struct UgcObjectivesPacket {
    std::uint8_t ugc_mode = 0;
    std::vector<UgcObjective> objectives;
};

struct InitialUgcItem {
    std::uint8_t mode = 0;
    Corner16 position{};
    std::uint8_t item = 0;

    friend bool operator==(const InitialUgcItem&, const InitialUgcItem&) = default;
};

struct InitialUgcBatchPacket {
    std::vector<InitialUgcItem> items;
};

struct UgcMapInfoPacket {
    std::vector<std::uint8_t> image;  // PNG bytes, or empty
};

// Alternative order is part of the interface: the pump tells records apart by type.
using RuntimePacket = std::variant<
    ClockSyncPacket, SetUgcEditModePacket, SetHpPacket, ChangeEntityPacket, ChangePlayerPacket,
    HitEntityPacket, CreateEntityPacket, DestroyEntityPacket, PrefabCompletePacket,
    ExplodeCorpsePacket, MinimapBillboardPacket, MinimapBillboardClearPacket, MinimapZonePacket,
    MinimapZoneClearPacket, LockToZonePacket, CreateAmbientSoundPacket, PlaySoundPacket,
    PlayAmbientSoundPacket, StopSoundPacket, PlayMusicPacket, StopMusicPacket, PlayerLeftPacket,
    UgcObjectivesPacket, PickPickupPacket, FogColorPacket, InitialUgcBatchPacket, UgcMapInfoPacket,
    UgcMessagePacket, UgcMapLoadingFromHostPacket, HelpMessagePacket, SetGroundColorsPacket,
    DisplayCountdownPacket, LockTeamPacket, TeamLockClassPacket, TeamLockScorePacket,
    TeamInfiniteBlocksPacket, TeamMapVisibilityPacket, SetScorePacket, KillActionPacket,
    GenericVoteMessagePacket, ChatMessagePacket, LocalisedMessagePacket, SkyboxDataPacket,
    GameStatsPacket, ShowGameStatsPacket, ForceShowScoresPacket, ShowTextMessagePacket,
    RankUpsPacket, MapEndedPacket, TeamProgressPacket, TerritoryBaseStatePacket, PoiFocusPacket>;

struct RuntimeDecodeResult {
    std::optional<RuntimePacket> packet;  // present on success
    std::string error;                    // empty on success
};

// One server packet of a running match, id byte first. Pure; never throws.
// Sound, music and ambient names that could leave their folders are refused
// ("unsafe PlayMusic(26) music name" and the like).
RuntimeDecodeResult decode_runtime_packet(std::span<const std::uint8_t> bytes);

// The client's runtime encoders. Those that check their record return an
// empty vector for a record outside the format's limits.
std::vector<std::uint8_t> encode_packet(const ClockSyncPacket& packet);
std::vector<std::uint8_t> encode_packet(const ChatMessagePacket& packet);
std::vector<std::uint8_t> encode_packet(const SkyboxDataPacket& packet);
std::vector<std::uint8_t> encode_packet(const UgcMapInfoPacket& packet);
std::vector<std::uint8_t> encode_packet(const SetGroundColorsPacket& packet);
std::vector<std::uint8_t> encode_generic_vote_cast(std::uint8_t vote_id, const std::string& choice);

}  // namespace quarrion::network
