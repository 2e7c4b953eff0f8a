/*
 * Turns the command line, a TOML file and a few environment variables into one StandInConfig, or
 * into an exit code with a message. load_stand_in_config drives it: arguments come first, since
 * they name the file and may set a bot count, then apply_file copies the file's keys over the
 * defaults, and check judges the merged result. A Keys reader keeps the first error in a string
 * shared by its calls, so apply_file can read on and report near its end. The bot count, two game
 * rules and the environment are settled after check and don't pass through it.
 */
#include "apps/stand_in_server/stand_in_config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "apps/stand_in_server/toml_reader.h"
#include "network/online/https_request.h"

namespace quarrion::stand_in {

namespace {

// Matched exactly and case-sensitively by known_mode; the order has no meaning here, unlike the
// table in protocol_mode_number.
constexpr std::array<std::string_view, 11> modes{"tdm", "ctf", "cctf", "vip", "zom", "mh",
                                                 "tc",  "dia", "dem",  "oc",  "ugc"};
// Equals max_slots in server_state.h, the size of the player array, so the two have to change
// together. The usage text and the --bots message spell out the resulting 31 by hand.
constexpr std::uint16_t most_players = 32;

// Leaves the result's config unset, so a refusal carries just the code and the message; --help
// takes this way too, with the clean code.
ConfigResult refuse(int code, std::string message) {
    ConfigResult result;
    result.exit_code = code;
    result.message = std::move(message);
    return result;
}

// Reads one key into `out`; a key of the wrong type is refused.
class Keys {
public:
    // Holds references to both, so the document and the error string must outlive the reader.
    Keys(const TomlDocument& document, std::string& error) : document(document), error(error) {}

    // A missing key leaves `out` as it was, which is how the defaults in StandInConfig survive a
    // short file. The other readers keep the same rule.
    void text(const char* key, std::string& out) {
        const TomlValue* value = document.find(key);
        if (!value) return;
        if (const auto* s = std::get_if<std::string>(value))
            out = *s;
        else
            wrong(key, "a text");
    }
    void path(const char* key, std::filesystem::path& out) {
        std::string text_value;
        // Asked separately because text() leaves text_value empty both for a missing key and for
        // an empty one: the first is fine, the second is refused.
        const bool had = document.find(key) != nullptr;
        text(key, text_value);
        if (had && error.empty()) {
            // TOML text can carry a NUL, but the system's file calls end a path there and would
            // open a different name.
            if (text_value.empty() || text_value.find('\0') != std::string::npos)
                wrong(key, "a path");
            else
                out = text_value;
        }
    }
    // The caller's bounds must fit Int, because they are tested on the 64-bit value before it is
    // narrowed. A port of 70000 is thus refused instead of wrapping to 4464.
    template <typename Int>
    void integer(const char* key, Int& out, std::int64_t low, std::int64_t high) {
        const TomlValue* value = document.find(key);
        if (!value) return;
        const auto* n = std::get_if<std::int64_t>(value);
        if (!n || *n < low || *n > high) {
            wrong(key,
                  ("a whole number from " + std::to_string(low) + " to " + std::to_string(high))
                      .c_str());
            return;
        }
        out = static_cast<Int>(*n);
    }
    void number(const char* key, double& out, double low, double high) {
        const TomlValue* value = document.find(key);
        if (!value) return;
        double v = 0.0;
        // Whole numbers are accepted as well, so both 10 and 10.0 work for a duration.
        if (const auto* d = std::get_if<double>(value))
            v = *d;
        else if (const auto* n = std::get_if<std::int64_t>(value))
            v = static_cast<double>(*n);
        else
            return wrong(key, "a number");
        // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
        // refused too.
        if (!(v >= low && v <= high)) return wrong(key, "a number in range");
        out = v;
    }
    bool present(const char* key) const { return document.find(key) != nullptr; }

private:
    // Keeps the first error only; later ones don't overwrite it, so the message names the earliest
    // bad key in reading order.
    void wrong(const char* key, const char* what) {
        if (error.empty())
            error = std::string("the configuration key \"") + key + "\" must be " + what;
    }
    const TomlDocument& document;
    std::string& error;
};

// Wants 1 to 512 bytes without control characters below 0x20, tab excepted. The cast matters where
// char is signed: UTF-8 bytes from 0x80 up would be negative and count as control characters.
bool plain_text(const std::string& text) {
    return !text.empty() && text.size() <= 512 &&
           std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
}

// Length bounds are inclusive. The ASCII ranges are spelled out so that the locale has no say in
// what counts as a letter.
bool secret_text(const std::string& text, std::size_t low, std::size_t high) {
    return text.size() >= low && text.size() <= high &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// Returns a sentence on failure and nothing on success. The bot count goes to bots_asked instead
// of config, so that the caller can tell "not asked" from 0 and let --bots win.
std::optional<std::string> apply_file(const std::filesystem::path& path, StandInConfig& config,
                                      std::optional<std::uint16_t>& bots_asked) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read the configuration file " + path.string();
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return "cannot read the configuration file " + path.string();
    std::string error;
    const std::optional<TomlDocument> document = parse_toml(text.str(), error);
    if (!document) return "the configuration file " + path.string() + " is malformed: " + error;
    Keys keys(*document, error);
    keys.text("server.name", config.name);
    keys.text("server.password", config.password);
    keys.integer("server.port", config.port, 1, 65535);
    keys.text("server.bind_address", config.bind_address);
    keys.integer("server.max_players", config.max_players, 2, most_players);
    // The lower bound also keeps the divisor in State::dt() above zero: 10 gives steps of 0.1 s.
    keys.integer("server.tick_rate", config.tick_rate, 10, 240);
    keys.integer("network.timeout_ms", config.timeout_ms, 1000, 600'000);
    keys.text("game.default_mode", config.mode);
    keys.text("game.default_map", config.map);
    keys.path("world.maps_path", config.maps_path);
    keys.integer("lobby.match_length_minutes", config.match_length_minutes, 1, 90);
    keys.number("lobby.end_screen_seconds", config.end_screen_seconds, 0.0, 600.0);
    keys.text("bots.difficulty", config.difficulty);
    keys.text("admin.password", config.admin_password);
    keys.text("admin.creator_token", config.creator_token);
    keys.text("emberline.api_base", config.tickets.api_base);
    keys.text("emberline.server_id", config.tickets.server_id);
    keys.text("emberline.server_key", config.tickets.server_key);
    keys.path("emberline.ca_file", config.tickets.ca_file);
    // The number of bots: "bots" (top level or in [game]) as asked for;
    // otherwise "bot_count" of [game] when it is above 0.
    std::uint16_t count = 0;
    // When both keys are present the later one, "game.bots", wins. An explicit 0 counts as asked
    // for and means no bots.
    for (const char* key : {"bots", "game.bots"})
        if (keys.present(key)) {
            keys.integer(key, count, 0, most_players - 1);
            bots_asked = count;
        }
    if (!bots_asked && keys.present("game.bot_count")) {
        keys.integer("game.bot_count", count, 0, most_players - 1);
        // A 0 here leaves bots_asked empty, so the default count applies, unlike "bots = 0".
        if (count > 0) bots_asked = count;
    }
    // Rule names are open-ended, so they are gathered by prefix; 11 is the length of
    // "game_rules.". A rule that isn't text returns at once, ahead of an error already stored by
    // `keys`.
    for (const auto& [key, value] : document->values) {
        if (!key.starts_with("game_rules.")) continue;
        const auto* text_value = std::get_if<std::string>(&value);
        if (!text_value) return "the game rule \"" + key.substr(11) + "\" must be a text";
        config.game_rules[key.substr(11)] = *text_value;
    }
    // The project key switches the whole section on: without it the other map_creator keys are
    // ignored and config.creator stays empty.
    if (keys.present("map_creator.project")) {
        MapCreatorSettings creator;
        keys.text("map_creator.project", creator.project);
        keys.path("map_creator.publish_root", creator.publish_root);
        keys.text("map_creator.terrain", creator.terrain);
        keys.text("map_creator.target_mode", creator.target_mode);
        keys.text("map_creator.title", creator.title);
        keys.text("map_creator.author", creator.author);
        keys.path("map_creator.retail_root", creator.retail_root);
        if (keys.present("map_creator.prefab_set")) {
            // Read through a plain integer because the setting may be absent; it is assigned only
            // when the key is there.
            std::uint8_t set = 0;
            keys.integer("map_creator.prefab_set", set, 0, 5);
            creator.prefab_set = set;
        }
        config.creator = std::move(creator);
    }
    // The one place where errors stored by `keys` surface. Config may be partly filled by then, so
    // the caller has to discard it on failure.
    if (!error.empty())
        return "the configuration file " + path.string() + " is malformed: " + error;
    return std::nullopt;
}

// Returns the first problem found. It reads map_creator, so that flag must be final before the
// call.
std::optional<std::string> check(const StandInConfig& config) {
    if (!known_mode(config.mode)) return "the game mode \"" + config.mode + "\" is unknown";
    if (!plain_text(config.name)) return "the server name is empty or holds control characters";
    // The name must stay a single file name: a slash or ".." could lead out of the maps directory.
    if (!plain_text(config.map) || config.map.find('/') != std::string::npos ||
        config.map.find("..") != std::string::npos)
        return "the map name \"" + config.map + "\" cannot name a map file";
    in_addr bound{};
    // An empty address skips the test. inet_pton parses without resolving, so a host name such as
    // "localhost" is refused; the parsed value is thrown away.
    if (!config.bind_address.empty() &&
        ::inet_pton(AF_INET, config.bind_address.c_str(), &bound) != 1)
        return "the bind address \"" + config.bind_address + "\" is not an IPv4 address";
    if (config.password.size() > 64 || config.password.find('\0') != std::string::npos)
        return "the server password is longer than 64 bytes";
    // An empty admin password or creator token passes as not set; the length and alphabet apply
    // once there is one.
    if (!config.admin_password.empty() && !secret_text(config.admin_password, 12, 64))
        return "the admin password has the wrong form";
    if (!config.creator_token.empty() && !secret_text(config.creator_token, 24, 128))
        return "the creator token has the wrong form";
    if (config.tickets.enabled()) {
        if (!network::https_or_loopback_address(config.tickets.api_base))
            return "the online service's address \"" + config.tickets.api_base +
                   "\" is neither HTTPS nor on this computer";
        if (!plain_text(config.tickets.server_id) || config.tickets.server_id.size() > 256)
            return "the online service needs the match's server_id";
        if (!secret_text(config.tickets.server_key, 32, 128))
            return "the online service needs the match's server_key";
    }
    // The editor and the "ugc" mode go together: either one without the other is refused.
    if (config.map_creator) {
        if (config.mode != "ugc") return "the map creator runs only in the \"ugc\" mode";
        if (!config.creator) return "the map creator needs a [map_creator] section";
        const MapCreatorSettings& creator = *config.creator;
        const bool stem_ok =
            plain_text(creator.project) &&
            std::all_of(creator.project.begin(), creator.project.end(), [](char c) {
                // isalnum is undefined for negative values other than EOF, hence the cast.
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
            });
        if (!stem_ok)
            return "the map creator's project \"" + creator.project + "\" is not a file stem";
        if (creator.publish_root.empty()) return "the map creator has no publish_root";
    } else if (config.mode == "ugc") {
        return "the \"ugc\" mode runs only in the map creator";
    }
    return std::nullopt;
}

}  // namespace

bool known_mode(std::string_view mode) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// The position in the table is the number sent, so entries can't be reordered: "dem" is 1, "tdm"
// 6, "ugc" 12. An unknown mode gives 0, the same as "nor". "nor" and "tut" have numbers here
// though known_mode refuses them.
std::uint8_t protocol_mode_number(std::string_view mode) {
    constexpr std::array<std::string_view, 13> numbered{
        "nor", "dem", "zom", "mh", "oc", "dia", "tdm", "vip", "ctf", "tc", "tut", "cctf", "ugc"};
    const auto found = std::find(numbered.begin(), numbered.end(), mode);
    return found == numbered.end() ? 0 : static_cast<std::uint8_t>(found - numbered.begin());
}

std::string stand_in_usage() {
    return "usage: Quarrion [--config <config.toml>] [--control-stdin] [--bots <count>]\n"
           "  --config FILE     the server's configuration (TOML)\n"
           "  --control-stdin   read control lines on standard input: \"shutdown\" stops the\n"
           "                    server, and so does the end of the input\n"
           "  --bots N          the number of bots (0 to 31), over the configuration\n"
           "Started as QuarrionMapCreator it runs the map editor.\n";
}

ConfigResult load_stand_in_config(std::string_view program_name,
                                  const std::vector<std::string>& arguments,
                                  std::optional<std::string> (*environment)(const char* name)) {
    StandInConfig config;
    config.map_creator = program_name == "QuarrionMapCreator";
    std::optional<std::uint16_t> bots_flag;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Returns at once, so arguments after it are not looked at.
        if (arg == "--help" || arg == "-h") return refuse(exit_status::clean, stand_in_usage());
        if (arg == "--control-stdin") {
            config.control_stdin = true;
        } else if (arg == "--config" && i + 1 < arguments.size()) {
            config.config_path = arguments[++i];
        } else if (arg == "--bots" && i + 1 < arguments.size()) {
            const std::string& value = arguments[++i];
            unsigned count = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), count);
            // The end test refuses trailing characters such as "5x", and from_chars takes no minus
            // sign for an unsigned type, so "-1" fails as well.
            if (ec != std::errc{} || end != value.data() + value.size() || count >= most_players)
                return refuse(exit_status::usage,
                              "--bots takes a count from 0 to 31\n" + stand_in_usage());
            bots_flag = static_cast<std::uint16_t>(count);
        } else {
            // A --config or --bots that comes last, without its value, ends up here too.
            return refuse(exit_status::usage,
                          "unknown or incomplete argument \"" + arg + "\"\n" + stand_in_usage());
        }
    }
    std::optional<std::uint16_t> bots_asked;
    if (!config.config_path.empty())
        if (auto error = apply_file(config.config_path, config, bots_asked))
            return refuse(exit_status::failed, *error);
    // Lets a file with a project and the "ugc" mode start the editor under any program name. It
    // has to come before check, which would otherwise refuse that mode.
    if (config.creator && config.mode == "ugc") config.map_creator = true;
    if (auto error = check(config)) return refuse(exit_status::failed, *error);
    const std::uint16_t default_bots = config.map_creator ? 0 : 3;
    // Precedence: the --bots flag, then the file, then the default.
    config.bots = bots_flag.value_or(bots_asked.value_or(default_bots));
    // Leaves at least one slot for a human: with max_players 2 the default of 3 becomes 1. The
    // subtraction yields an int, so min needs its type named.
    config.bots = std::min<std::uint16_t>(config.bots, config.max_players - 1);
    if (const auto it = config.game_rules.find("RULE_SCORE_LIMIT"); it != config.game_rules.end()) {
        std::int32_t limit = 0;
        const auto [end, ec] =
            std::from_chars(it->second.data(), it->second.data() + it->second.size(), limit);
        // Unlike a bad key, a bad limit is passed over: "50" is taken, while "0" or "50 points"
        // keeps the score limit config already had.
        if (ec == std::errc{} && end == it->second.data() + it->second.size() && limit > 0)
            config.score_limit = limit;
    }
    // With the rule present, anything but exactly "ON" turns spectators off, "on" included;
    // without it the default stays.
    if (const auto it = config.game_rules.find("RULE_ENABLE_SPECTATORS");
        it != config.game_rules.end())
        config.spectators = it->second == "ON";
    // A null callback skips these settings. An empty status path or results directory counts as
    // unset, but an empty session is stored as given.
    if (environment) {
        if (auto status = environment("ZHQ_NATIVE_HOST_STATUS"); status && !status->empty())
            config.status_path = *status;
        if (auto session = environment("ZHQ_NATIVE_HOST_SESSION")) config.session = *session;
        if (auto results = environment("ZHQ_MATCH_RESULTS_DIRECTORY"); results && !results->empty())
            config.results_directory = *results;
        if (auto practice = environment("QUARRION_STAND_IN_TARGET_PRACTICE"))
            config.target_practice = *practice == "1" && !config.map_creator;
    }
    // A filled config marks success; the exit code and message keep their defaults.
    ConfigResult result;
    result.config = std::move(config);
    return result;
}

}  // namespace quarrion::stand_in
