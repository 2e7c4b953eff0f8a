#pragma once
// The stand-in server's private state, shared by its sources: the network
// side (stand_in_server.cpp), the match rules (match_rules.cpp), the bots
// (bots.cpp) and the map editor (map_creator.cpp).
#include <enet/enet.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "apps/stand_in_server/join_tickets.h"
#include "apps/stand_in_server/stand_in_server.h"
#include "apps/stand_in_server/wire.h"
#include "world/map/vxl_map.h"
#include "world/motion/player_movement.h"

namespace quarrion::stand_in {

using wire::Bytes;

inline constexpr std::size_t max_slots = 32;
inline constexpr std::uint8_t spectator_team = 0;
inline constexpr std::uint8_t blue_team = 2;
inline constexpr std::uint8_t green_team = 3;
// The chat type of a line meant for the sender's own team only.
inline constexpr std::uint8_t team_chat = 1;

enum class Phase : std::uint8_t {
    hello,       // connected, waiting for the hello
    password,    // asked for the room password
    validation,  // InitialInfo sent, waiting for the client's map CRC
    joined,      // map and StateData sent, waiting for NewPlayerConnection
    playing,     // has a player in the match
};

struct BotBrain {
    double next_shot = 0.0;
    double next_jump = 0.0;
    world::Vec3 wander{256.0, 256.0, 0.0};
    double last_x = 0.0;
    double last_y = 0.0;
    int stuck_ticks = 0;
};

struct Player {
    bool used = false;
    bool bot = false;
    ENetPeer* peer = nullptr;
    Phase phase = Phase::hello;
    Bytes ticket;
    std::uint64_t admission = 0;  // which occupant of the slot this is
    int password_tries = 0;
    std::string name;
    // A join ticket sent in place of the name waits for the online service;
    // once it vouched, the player has its name and cosmetics from there.
    bool awaiting_ticket = false;
    std::string presented_ticket;  // while it waits for the service
    bool vouched = false;
    std::vector<std::pair<std::string, std::string>> cosmetics;
    std::uint8_t team = blue_team;
    std::uint8_t class_id = 0;
    Bytes loadout;  // chosen with SetClassLoadout, or the class's default
    std::vector<std::string> prefabs;
    Bytes ugc_tools;
    bool spawned = false;  // a CreatePlayer went out
    bool alive = false;
    double respawn_at = 0.0;
    double spawned_at = 0.0;  // the match clock at the last spawn
    world::PlayerMovementState body;
    world::Vec3 spawn_point{};  // where and facing which way the last spawn put it
    world::Vec3 spawn_facing{1.0, 0.0, 0.0};
    world::MovementClassConfig movement;
    std::int16_t health = 100;
    std::int32_t applied_loop = -1;
    std::uint8_t movement_flags = 0;
    std::uint8_t action_flags = 0;
    std::uint8_t tool = 255;
    std::uint32_t color = 0x6E6E6E;  // build colour, 0xRRGGBB
    std::int32_t kills = 0;
    std::int32_t deaths = 0;
    std::int32_t streak = 0;  // kills since the last death
    bool host = false;
    bool admin = false;
    // Abuse bookkeeping: packets in the current second, malformed ones.
    double window_start = 0.0;
    std::uint32_t window_packets = 0;
    std::uint32_t malformed = 0;
    double next_shot_at = 0.0;  // a human's shots faster than the tool allows are ignored
    BotBrain brain;
};

struct StandInServer::State {
    StandInConfig config;
    ENetHost* host = nullptr;
    bool enet_ready = false;
    // Set by the loop itself or by request_stop from any thread.
    std::atomic<bool> stop{false};
    std::unique_ptr<JoinTicketDesk> tickets;  // when the online service is configured
    // The join tickets the service vouched for here: each names one player
    // once, whoever presents it again plays unnamed.
    std::set<std::string> vouched_tickets;
    std::uint64_t admissions = 0;

    // The map as loaded, its file CRC, and the map as the match changed it;
    // the map's revision when it was still the file's (a map file the match
    // loaded as it is).
    Bytes map_file;
    std::uint32_t map_crc = 0;
    std::unique_ptr<world::VxlMap> map;
    std::optional<std::uint64_t> loaded_revision;
    // The compressed snapshot of `map`, made again after a change.
    Bytes snapshot;
    std::uint64_t snapshot_revision = ~std::uint64_t{0};

    std::array<Player, max_slots> players{};
    std::uint32_t loop = 0;
    double clock = 0.0;  // seconds since start, in ticks
    double match_started = 0.0;
    std::optional<double> match_ended_at;
    std::array<std::int32_t, 2> team_scores{};
    std::mt19937 random{0x51A7D1u};
    std::uint32_t shot_tag = 0;
    // Explosives set and not yet blown: dynamite with the time it blows, C4
    // until its owner (that occupant of the slot) detonates it.
    struct Charge {
        std::uint8_t owner = 0;
        std::uint64_t admission = 0;
        std::uint8_t kind = 0;  // the damage kind of its blast
        std::array<std::int16_t, 3> cell{};
        std::optional<double> at;
        std::uint16_t entity = 0;
    };
    std::vector<Charge> charges;
    // The deployables and charges in the match, as every client is shown
    // them, oldest first.
    std::vector<wire::EntityFields> entities;
    std::uint16_t next_entity = 1;
    // The kick vote running, and when the last one began.
    struct KickVote {
        std::uint8_t id = 0;
        std::uint8_t target = 0;
        std::uint64_t target_admission = 0;
        double ends_at = 0.0;
        std::map<std::uint8_t, bool> ballots;  // voter, yes
    };
    std::optional<KickVote> kick_vote;
    std::optional<double> last_kick_vote;
    std::uint8_t vote_serial = 0;
    // Map editor: objective items placed, in-editor settings.
    struct UgcItem {
        std::array<std::int16_t, 3> cell{};
        std::uint8_t item = 0;
    };
    std::vector<UgcItem> ugc_items;
    std::uint8_t ugc_mode = 0;
    std::string skybox = "User_Grassland.txt";
    std::vector<std::array<std::uint8_t, 4>> ground_colors;
    Bytes preview_png;
    // The busy match's timers and its edits in progress (busy_match.cpp).
    struct Busy {
        double next_edit = 0.0;
        double next_collapse = 0.0;
        double next_chat = 0.0;
        std::uint32_t edits = 0;
        std::uint32_t lines = 0;
        std::optional<std::array<std::int16_t, 3>> built;   // the block the next crater takes
        std::optional<std::array<std::int16_t, 3>> pillar;  // holding a slab up, cut next
        std::array<std::int16_t, 3> slab_corner{};
    };
    Busy busy;

    double dt() const { return 1.0 / config.tick_rate; }
    std::size_t player_capacity() const { return config.max_players; }

    // Network side (stand_in_server.cpp).
    void send(Player& player, const Bytes& packet, bool reliable = true);
    void broadcast(const Bytes& packet, const Player* except = nullptr, bool reliable = true);
    void broadcast_to_team(const Bytes& packet, std::uint8_t team);
    void drop(Player& player, const std::string& why);
    void send_map_and_state(Player& player);
    void send_initial_info(Player& player);
    bool load_map(std::string& error);
    const Bytes& compressed_snapshot();
    void refresh_lan_answer();
    // The player joins the match under the name it sent, or under the one
    // the service gives for its join ticket once that comes.
    void admit(Player& player, const std::string& name);
    void take_ticket_answers();
    void enter(Player& player);  // into the match, spawned

    // Match rules (match_rules.cpp).
    Bytes initial_info_packet() const;
    Bytes state_data_packet(std::uint8_t player_id) const;
    Bytes create_player_packet(const Player& player) const;
    void spawn(Player& player);
    void apply_client_data(Player& player, std::span<const std::uint8_t> packet);
    void shoot(Player& shooter, world::Vec3 origin, world::Vec3 direction, std::uint8_t tool,
               std::uint8_t seed, std::uint32_t sequence);
    void hurt(Player& victim, Player& attacker, int amount, world::Vec3 from);
    void build_cells(Player& builder, std::uint32_t sequence, std::array<std::int16_t, 3> start,
                     std::array<std::int16_t, 3> end);
    void paint(std::uint32_t sequence, std::array<std::int16_t, 3> cell, std::uint32_t rgb);
    void chat(Player& sender, std::uint8_t type, const std::string& text);
    void remove_player(Player& player);
    void step_match();
    void end_match();
    void restart_match();
    std::vector<world::PlayerCollisionBody> bodies_except(const Player& self) const;
    std::vector<Bytes> roster_packets(const Player& joining) const;

    // Explosives, deployables and the other tool actions (explosives.cpp):
    // a sentence when the packet was refused.
    std::optional<std::string> tool_action(Player& player, std::span<const std::uint8_t> packet);
    void step_charges();
    void blast(Charge charge);
    // A deployable of `kind` shown to everyone (the oldest goes past the
    // match's bound); its entity id.
    std::uint16_t deploy(const Player& owner, std::uint8_t kind, std::array<std::int16_t, 3> cell,
                         double yaw);
    void remove_entity(std::uint16_t id);

    // The kick vote (votes.cpp).
    std::optional<std::string> initiate_kick(Player& asker, std::span<const std::uint8_t> packet);
    std::optional<std::string> cast_vote(Player& voter, std::span<const std::uint8_t> packet);
    void step_kick_vote();
    std::size_t kick_voters(const KickVote& vote) const;
    std::vector<std::pair<std::string, std::int32_t>> kick_counts() const;

    // Bots (bots.cpp).
    void add_bots();
    void step_bot(Player& bot);
    // Target practice: the bot's place in the row, or false when no human
    // has spawned yet.
    bool stand_for_practice(Player& bot);

    // The busy match (busy_match.cpp): its edits, collapses and chat lines
    // when due.
    void step_busy();

    // Map editor (map_creator.cpp).
    void load_creator_map(std::string& error, bool& loaded);
    void save_project(Player& requester);
    // The editor's title line; true when `text` was one (it is not shown).
    bool apply_settings_line(Player& sender, const std::string& text);
};

Player* player_of(ENetPeer* peer);
std::uint8_t player_id(const StandInServer::State& state, const Player& player);
// 12.5 health points per point of block damage of the tool's catalogue row,
// times its pellets; 0 for a tool without a hitscan.
int hit_damage(std::uint8_t tool);
// A whole file, or nothing when it cannot be read.
std::optional<Bytes> read_file(const std::filesystem::path& path);

}  // namespace quarrion::stand_in
