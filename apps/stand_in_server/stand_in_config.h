#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::stand_in {

// Exit statuses of the program.
namespace exit_status {
inline constexpr int clean = 0;
inline constexpr int failed = 1;  // a configuration, map or port that cannot be used
inline constexpr int usage = 2;   // a command line it does not understand
}  // namespace exit_status

// The map editor's part of the configuration ("[map_creator]").
struct MapCreatorSettings {
    std::string project;
    std::filesystem::path publish_root;
    std::string terrain = "grassland";
    std::string target_mode = "tdm";
    std::string title;
    std::string author;
    std::filesystem::path retail_root;
    std::optional<std::uint8_t> prefab_set;
};

// A benchmark's busy match, set only by a program that runs the server in
// its own process: the server makes terrain edits of its own (a block built
// beside a bot, then a crater where it stood), slab collapses and chat lines
// on these periods, in seconds (0: none), and its bots take both teams so
// that they fight.
struct BusyMatch {
    double edit_seconds = 0.0;
    double collapse_seconds = 0.0;
    double chat_seconds = 0.0;
    bool any() const { return edit_seconds > 0.0 || collapse_seconds > 0.0 || chat_seconds > 0.0; }
};

// The online service that vouches for the players' join tickets
// ("[emberline]"): where it answers, the identity it lists this match
// under and the key that proves this server holds that identity when it
// redeems a ticket. A player whose name is a join ticket is named, and shown in the
// cosmetics equipped, as the service says; without an `api_base` names stay
// as the players sent them.
struct TicketService {
    std::string api_base;  // an https:// address, or a loopback http:// one
    std::string server_id;
    std::string server_key;         // a secret: never logged
    std::filesystem::path ca_file;  // empty: the system's bundle
    bool enabled() const { return !api_base.empty(); }
};

// Everything the server runs with: the command line, "config.toml" and the
// environment, checked.
struct StandInConfig {
    std::filesystem::path config_path;  // empty: built-in defaults
    bool control_stdin = false;
    bool map_creator = false;
    std::string name = "Quarrion Stand-In Server";
    std::uint16_t port = 27015;
    // "[server] bind_address": the IPv4 address the match and its LAN
    // answer listen on; empty: every interface, as a hosted match needs for
    // the players on its network.
    std::string bind_address;
    std::uint16_t max_players = 12;
    std::uint16_t tick_rate = 60;
    // "[network] timeout_ms": how long a player whose client answers nothing
    // is kept; the server keeps one 30 s at the least.
    std::uint32_t timeout_ms = 10'000;
    std::string mode = "tdm";
    std::string map = "AncientEgypt";
    std::filesystem::path maps_path;  // "[world] maps_path"; empty: "maps" in the working folder
    std::uint16_t bots = 3;
    std::string difficulty = "mixed";
    std::uint16_t match_length_minutes = 15;
    double end_screen_seconds = 12.0;
    std::int32_t score_limit = 30;
    std::map<std::string, std::string> game_rules;
    // Players may join the spectator team ("[game_rules]
    // RULE_ENABLE_SPECTATORS" is "ON", as the create-match rules write it).
    bool spectators = false;
    std::string password;  // "[server] password": asked of every joining player; empty: none
    std::string admin_password;
    std::string creator_token;
    std::optional<MapCreatorSettings> creator;
    BusyMatch busy;
    TicketService tickets;
    // A test's target practice (QUARRION_STAND_IN_TARGET_PRACTICE=1): the
    // bots stand still in a row in front of the first human's spawn, facing
    // it, and never fire, so that a scripted client hits them by shooting
    // straight ahead.
    bool target_practice = false;
    // From the environment.
    std::filesystem::path status_path;        // ZHQ_NATIVE_HOST_STATUS
    std::string session;                      // ZHQ_NATIVE_HOST_SESSION
    std::filesystem::path results_directory;  // ZHQ_MATCH_RESULTS_DIRECTORY
};

struct ConfigResult {
    std::optional<StandInConfig> config;
    int exit_code = exit_status::clean;  // when `config` is empty
    std::string message;                 // the sentence for standard error, or the usage text
};

// The eleven mode keywords.
bool known_mode(std::string_view mode);
// The mode's number in InitialInfo's mode byte, which clients read the mode
// from (0, the arena, for a name the table lacks).
std::uint8_t protocol_mode_number(std::string_view mode);

// Reads the command line (`arguments` without the program's path), the
// program's own name ("QuarrionMapCreator" starts the map editor), the
// configuration file it names and the environment (`environment` gives a
// variable's value or nothing).
ConfigResult load_stand_in_config(std::string_view program_name,
                                  const std::vector<std::string>& arguments,
                                  std::optional<std::string> (*environment)(const char* name));

std::string stand_in_usage();

}  // namespace quarrion::stand_in
