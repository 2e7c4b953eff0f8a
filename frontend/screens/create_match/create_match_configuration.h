#pragma once
// The match a player hosts, as one plain value, and the constant tables every
// field is checked against: the ten modes with their stock maps, the player,
// bot, length, port and difficulty lists, and the custom maps offered.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::frontend {

enum class CreateMatchPrivacy : std::uint8_t { invite = 0, friends = 1, open = 2 };

struct CreateMatchConfiguration {
    CreateMatchPrivacy privacy = CreateMatchPrivacy::open;
    std::uint16_t mode_id = 9;  // the mode's retail playlist id; 9 is tdm
    std::uint16_t max_players = 12;
    std::uint16_t match_length = 15;  // minutes
    std::uint16_t bot_count = 0;      // always below max_players
    std::string bot_difficulty = "mixed";
    std::uint16_t server_port = 27015;
    std::string map = "AncientEgypt";  // a stock map, or the custom map's name
    bool custom_map = false;
    bool custom_map_subscribed = false;
    std::string custom_map_title;
    std::string custom_map_author;
    // Rule key to value; a change through the menu never stores a value equal
    // to the mode's default.
    std::map<std::string, std::string, std::less<>> rules;

    friend bool operator==(const CreateMatchConfiguration&,
                           const CreateMatchConfiguration&) = default;
};

enum class CreateMatchRuleset : std::uint8_t { standard = 0, classic = 1, corvella = 2 };

struct CreateMatchModeDefinition {
    std::uint16_t id = 0;    // retail playlist id
    std::string_view token;  // short name and row key
    std::string_view title_key;
    CreateMatchRuleset ruleset = CreateMatchRuleset::standard;
    std::span<const std::string_view> maps;  // stock maps in display order
    std::uint16_t default_match_length = 15;
};

// The ten modes in the mode page's order.
std::span<const CreateMatchModeDefinition> retail_create_match_modes();
// The mode with that playlist id, or null.
const CreateMatchModeDefinition* find_create_match_mode(std::uint16_t id);
const CreateMatchModeDefinition* find_create_match_mode(std::string_view token);
// The mode with that id, else tdm.
const CreateMatchModeDefinition& create_match_mode_or_tdm(std::uint16_t id);
// The category its mode rules and custom maps are filed under: classic CTF
// shares CTF's.
std::string_view create_match_rule_category(const CreateMatchModeDefinition& mode);
bool mode_lists_map(const CreateMatchModeDefinition& mode, std::string_view map);

namespace create_match_tables {
inline constexpr std::array<std::uint16_t, 12> player_counts{2,  4,  6,  8,  10, 12,
                                                             14, 16, 18, 20, 22, 24};
inline constexpr std::array<std::uint16_t, 13> match_lengths{5,  10, 15, 20, 25, 30, 35,
                                                             40, 45, 50, 55, 60, 90};
inline constexpr std::array<std::uint16_t, 13> bot_counts{0,  2,  4,  6,  8,  10, 12,
                                                          14, 16, 18, 20, 22, 24};
inline constexpr std::array<std::uint16_t, 4> server_ports{27015, 32887, 38886, 40000};
inline constexpr std::array<std::string_view, 4> bot_difficulties{"casual", "normal", "hard",
                                                                  "mixed"};
inline constexpr std::array<std::string_view, 3> privacy_values{"INVITE", "FRIENDS", "OPEN"};
inline constexpr std::array<std::string_view, 9> setting_keys{
    "PRIVACY",    "PLAYLIST", "MAX_PLAYERS",    "MATCH_LENGTH", "MAP_ROTATION_FILENAME",
    "GAME_RULES", "BOTS",     "BOT_DIFFICULTY", "SERVER_PORT"};
// Custom maps kept of one scan, before names are checked.
inline constexpr std::size_t max_custom_maps = 4096;
inline constexpr std::size_t max_custom_map_name_bytes = 64;
inline constexpr std::size_t max_custom_map_text_code_points = 128;
}  // namespace create_match_tables

// Privacy fails closed: a value outside the three enumerators reads invite.
CreateMatchPrivacy effective_privacy(CreateMatchPrivacy privacy);
std::string_view privacy_value(CreateMatchPrivacy privacy);

// One custom map offered for hosting.
struct CreateMatchCustomMap {
    std::string name;  // the project's file stem
    std::string title;
    std::string author;
    std::vector<std::string> modes;  // mode tokens, lower case once listed
    bool subscribed = false;         // from the subscribed-maps folder
};

// "SUBSCRIBED_MAPS/<name>" or "SAVED_MAPS/<name>".
std::string create_match_custom_map_key(const CreateMatchCustomMap& map);
bool custom_map_supports(const CreateMatchCustomMap& map, const CreateMatchModeDefinition& mode);

// Keeps the first 4096 maps, drops those whose name could leave their folder
// or is longer than 64 bytes, names untitled ones, lowers the mode tokens and
// sorts stably by title bytes.
std::vector<CreateMatchCustomMap> listed_custom_maps(std::vector<CreateMatchCustomMap> maps);

// Well-formed UTF-8 (no overlong forms, no surrogates) of 1 to limit code points.
bool valid_utf8_with_code_point_limit(std::string_view text, std::size_t limit);

// Clears the custom map; keeps the map when the mode lists it, else takes the
// mode's smallest map name.
void select_stock_map(CreateMatchConfiguration& configuration,
                      const CreateMatchModeDefinition& mode);

// Every field brought into its table, each falling back on its own: an
// unknown mode becomes tdm, a custom map the stock map, counts, length, port
// and difficulty their defaults, unknown rules and values are dropped, and an
// unknown privacy is invite.
CreateMatchConfiguration validated_create_match_configuration(CreateMatchConfiguration incoming);

}  // namespace quarrion::frontend
