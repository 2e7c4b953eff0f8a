#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Every packet id of the protocol in one table: its name, its first byte and
// the lane a client takes it in when a server sends it. The session, the live
// connection, the decoders and encoders, the frontend's router and the tests
// all read it from here, so an id is written once.
namespace quarrion::network {

// How the client takes a packet from a server, one lane per handler of the
// frontend's router.
enum class PacketLane : std::uint8_t {
    runtime,          // the runtime decoder's records (clock, health, entities, messages)
    sound,            // sound effects and ambient sound, for the sound room
    terrain,          // changes of the map, ordered with its replica
    world_update,     // the players' and entities' motion
    create_player,    // a player (re)spawned
    state_data,       // the match's state and teams
    skybox,           // the sky and its environment
    weapon,           // weapon feedback for a player
    class_loadout,    // a player's class and tools
    tool_action,      // a tool's use that a server relays
    force_team_join,  // the server chose the player's team
    handshake,        // taken by the session before the match runs
    client,           // sent by the client only: a server's copy is ignored
};

// X(name, id, Name, lane): the constant's name, the first byte, the name the
// codec's messages use, the lane.
#define QUARRION_PROTOCOL168_PACKETS(X)                                 \
    X(clock_sync, 0, "ClockSync", runtime)                              \
    X(place_dynamite, 1, "PlaceDynamite", client)                       \
    X(world_update, 2, "WorldUpdate", world_update)                     \
    X(client_data, 4, "ClientData", client)                             \
    X(set_hp, 5, "SetHP", runtime)                                      \
    X(shoot, 6, "Shoot", client)                                        \
    X(paint_block, 7, "PaintBlock", terrain)                            \
    X(shoot_feedback, 8, "ShootFeedback", weapon)                       \
    X(shoot_response, 9, "ShootResponse", weapon)                       \
    X(use_oriented_item, 10, "UseOrientedItem", weapon)                 \
    X(set_color, 11, "SetColor", terrain)                               \
    X(set_ugc_edit_mode, 12, "SetUGCEditMode", runtime)                 \
    X(set_class_loadout, 13, "SetClassLoadout", class_loadout)          \
    X(new_player_connection, 15, "NewPlayerConnection", handshake)      \
    X(change_entity, 16, "ChangeEntity", runtime)                       \
    X(change_player, 17, "ChangePlayer", runtime)                       \
    X(poi_focus, 18, "POIFocus", runtime)                               \
    X(destroy_entity, 19, "DestroyEntity", runtime)                     \
    X(hit_entity, 20, "HitEntity", runtime)                             \
    X(create_entity, 21, "CreateEntity", runtime)                       \
    X(create_ambient_sound, 22, "CreateAmbientSound", sound)            \
    X(play_sound, 23, "PlaySound", sound)                               \
    X(play_ambient_sound, 24, "PlayAmbientSound", sound)                \
    X(stop_sound, 25, "StopSound", sound)                               \
    X(play_music, 26, "PlayMusic", runtime)                             \
    X(stop_music, 27, "StopMusic", runtime)                             \
    X(create_player, 28, "CreatePlayer", create_player)                 \
    X(prefab_complete, 29, "PrefabComplete", terrain)                   \
    X(build_prefab_action, 30, "BuildPrefabAction", terrain)            \
    X(erase_prefab_action, 31, "ErasePrefabAction", terrain)            \
    X(block_build, 32, "BlockBuild", terrain)                           \
    X(block_build_colored, 33, "BlockBuildColored", terrain)            \
    X(block_liberate, 35, "BlockLiberate", client)                      \
    X(explode_corpse, 36, "ExplodeCorpse", runtime)                     \
    X(damage, 37, "Damage", terrain)                                    \
    X(block_manager_state, 38, "BlockManagerState", terrain)            \
    X(block_line, 40, "BlockLine", terrain)                             \
    X(minimap_billboard, 41, "MinimapBillboard", runtime)               \
    X(minimap_billboard_clear, 42, "MinimapBillboardClear", runtime)    \
    X(minimap_zone, 43, "MinimapZone", runtime)                         \
    X(minimap_zone_clear, 44, "MinimapZoneClear", runtime)              \
    X(state_data, 45, "StateData", state_data)                          \
    X(kill_action, 46, "KillAction", runtime)                           \
    X(generic_vote_message, 47, "GenericVoteMessage", runtime)          \
    X(chat_message, 49, "ChatMessage", runtime)                         \
    X(localised_message, 50, "LocalisedMessage", runtime)               \
    X(skybox_data, 51, "SkyboxData", skybox)                            \
    X(map_ended, 52, "MapEnded", runtime)                               \
    X(show_game_stats, 53, "ShowGameStats", runtime)                    \
    X(map_data_start, 54, "MapDataStart", handshake)                    \
    X(map_sync_start, 55, "MapSyncStart", handshake)                    \
    X(map_data_chunk, 56, "MapDataChunk", handshake)                    \
    X(map_sync_chunk, 57, "MapSyncChunk", handshake)                    \
    X(map_data_end, 58, "MapDataEnd", handshake)                        \
    X(map_sync_end, 59, "MapSyncEnd", handshake)                        \
    X(map_data_validation, 60, "MapDataValidation", handshake)          \
    X(player_left, 64, "PlayerLeft", runtime)                           \
    X(rank_ups, 66, "RankUps", runtime)                                 \
    X(game_stats, 67, "GameStats", runtime)                             \
    X(ugc_objectives, 68, "UGCObjectives", runtime)                     \
    X(restock, 69, "Restock", weapon)                                   \
    X(pick_pickup, 70, "PickPickup", runtime)                           \
    X(drop_pickup, 71, "DropPickup", tool_action)                       \
    X(force_show_scores, 72, "ForceShowScores", runtime)                \
    X(show_text_message, 73, "ShowTextMessage", runtime)                \
    X(fog_color, 74, "FogColor", runtime)                               \
    X(weapon_reload, 76, "WeaponReload", weapon)                        \
    X(change_team, 77, "ChangeTeam", client)                            \
    X(change_class, 78, "ChangeClass", client)                          \
    X(lock_team, 79, "LockTeam", runtime)                               \
    X(team_lock_class, 80, "TeamLockClass", runtime)                    \
    X(team_lock_score, 81, "TeamLockScore", runtime)                    \
    X(team_infinite_blocks, 82, "TeamInfiniteBlocks", runtime)          \
    X(team_map_visibility, 83, "TeamMapVisibility", runtime)            \
    X(display_countdown, 84, "DisplayCountdown", runtime)               \
    X(set_score, 85, "SetScore", runtime)                               \
    X(use_command, 86, "UseCommand", client)                            \
    X(place_machine_gun, 87, "PlaceMG", client)                         \
    X(place_rocket_turret, 88, "PlaceRocketTurret", client)             \
    X(place_landmine, 89, "PlaceLandmine", client)                      \
    X(place_med_pack, 90, "PlaceMedPack", client)                       \
    X(place_radar_station, 91, "PlaceRadarStation", client)             \
    X(place_c4, 92, "PlaceC4", client)                                  \
    X(detonate_c4, 93, "DetonateC4", client)                            \
    X(block_sucker, 94, "BlockSucker", tool_action)                     \
    X(disguise, 95, "Disguise", client)                                 \
    X(place_ugc, 97, "PlaceUGC", tool_action)                           \
    X(initial_ugc_batch, 98, "InitialUGCBatch", runtime)                \
    X(request_ugc_entities, 99, "RequestUGCEntities", client)           \
    X(ugc_message, 100, "UGCMessage", runtime)                          \
    X(ugc_map_loading_from_host, 101, "UGCMapLoadingFromHost", runtime) \
    X(ugc_map_info, 102, "UGCMapInfo", runtime)                         \
    X(place_flare_block, 104, "PlaceFlareBlock", client)                \
    X(hello, 105, "Hello", handshake)                                   \
    X(territory_base_state, 106, "TerritoryBaseState", runtime)         \
    X(lock_to_zone, 108, "LockToZone", runtime)                         \
    X(help_message, 109, "HelpMessage", runtime)                        \
    X(client_in_menu, 110, "ClientInMenu", client)                      \
    X(password_needed, 112, "PasswordNeeded", handshake)                \
    X(password_provided, 113, "PasswordProvided", client)               \
    X(initial_info, 114, "InitialInfo", handshake)                      \
    X(force_team_join, 115, "ForceTeamJoin", force_team_join)           \
    X(team_progress, 117, "TeamProgress", runtime)                      \
    X(set_ground_colors, 118, "SetGroundColors", runtime)

namespace protocol168_packet_id {
#define QUARRION_PACKET_CONSTANT(name, id, text, lane) inline constexpr std::uint8_t name = id;
QUARRION_PROTOCOL168_PACKETS(QUARRION_PACKET_CONSTANT)
#undef QUARRION_PACKET_CONSTANT
}  // namespace protocol168_packet_id

struct Protocol168PacketRow {
    std::uint8_t id = 0;
    std::string_view name;
    PacketLane lane = PacketLane::client;
};

inline constexpr Protocol168PacketRow protocol168_packets[] = {
#define QUARRION_PACKET_ROW(name, id, text, lane) {id, text, PacketLane::lane},
    QUARRION_PROTOCOL168_PACKETS(QUARRION_PACKET_ROW)
#undef QUARRION_PACKET_ROW
};

namespace protocol168_packet_detail {
constexpr bool ids_ascend_once() {
    for (std::size_t i = 1; i < std::size(protocol168_packets); ++i)
        if (protocol168_packets[i - 1].id >= protocol168_packets[i].id) return false;
    return true;
}
static_assert(ids_ascend_once(), "each packet id has one row, in ascending order");

constexpr std::array<std::optional<PacketLane>, 256> lanes_by_id() {
    std::array<std::optional<PacketLane>, 256> lanes{};
    for (const Protocol168PacketRow& row : protocol168_packets)
        lanes[row.id] = row.lane;
    return lanes;
}
inline constexpr std::array<std::optional<PacketLane>, 256> lane_table = lanes_by_id();
}  // namespace protocol168_packet_detail

// The name of a first byte ("ClockSync"); empty for an id the protocol does
// not have.
constexpr std::string_view protocol168_packet_name(std::uint8_t id) {
    for (const Protocol168PacketRow& row : protocol168_packets)
        if (row.id == id) return row.name;
    return {};
}

// The lane of a first byte; nothing for an id the protocol does not have.
constexpr std::optional<PacketLane> protocol168_lane(std::uint8_t id) {
    return protocol168_packet_detail::lane_table[id];
}

}  // namespace quarrion::network
