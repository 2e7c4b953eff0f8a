/*
 * Turns a launch record into the text of the server's config.toml and merges the client's
 * environment with overrides for the child. The builder first puts the whole record through one
 * validation pass and returns an empty string if any part fails, so the writing code below it
 * works on values already checked. Text values reach the file through the TOML quoting function,
 * while numbers, booleans and rule keys are written bare. The path helpers at the end serve both
 * the validation and the writing, so the form that is checked is the form that is written.
 */
#include "platform/hosting/local_server_launch_config.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/environment_lock.h"
#include "core/utf8.h"
#include "platform/hosting/local_room_secrets.h"

namespace quarrion::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t plain_text_max_bytes = 512;
constexpr std::size_t game_rules_max = 256;
constexpr std::size_t environment_value_max_bytes = 2'048;
constexpr std::size_t safe_path_max_bytes = 4'096;

// Accepted values for the launch mode. The list of target modes below is narrower: it lacks "cctf"
// and "ugc", so a map cannot be made for either of them.
constexpr std::string_view mode_keywords[] = {"tdm", "ctf", "cctf", "vip", "zom", "mh",
                                              "tc",  "dia", "dem",  "oc",  "ugc"};
constexpr std::string_view target_modes[] = {"zom", "tdm", "dia", "oc", "dem",
                                             "mh",  "vip", "ctf", "tc"};
constexpr std::string_view terrains[] = {"desert", "lunar", "mountain", "grassland", "temple",
                                         "urban",  "marsh", "snowy",    "water"};
constexpr std::string_view difficulties[] = {"casual", "normal", "hard", "mixed"};
// These six go together: a non-empty environment must hold all of them or the launch is refused.
constexpr std::string_view listing_variables[] = {
    "ZHQ_MASTER_URL",  "ZHQ_MASTER_WRITE_TOKEN", "ZHQ_PUBLIC_HOST",
    "ZHQ_PUBLIC_PORT", "ZHQ_PUBLIC_QUERY_PORT",  "ZHQ_SERVER_ID",
};
// Optional additions to the six above. On their own they are refused, because the count of listing
// variables would then be 0 instead of 6.
constexpr std::string_view extra_variables[] = {"ZHQ_RELAY_LOBBY_ID", "ZHQ_MATCH_RESULTS_DIRECTORY",
                                                "ZHQ_UGC_OWNER_ID"};
constexpr std::uint8_t prefab_set_max = 5;

template <typename Range>
bool one_of(const Range& range, std::string_view value) {
    // The match is exact and case-sensitive, so "TDM" is not a mode.
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

bool well_formed_utf8(std::string_view text) {
    // The highest possible limit means the code point count never ends the prefix early. A prefix
    // shorter than the text therefore marks a malformed sequence.
    return core::utf8_code_point_prefix_length(text, std::numeric_limits<std::uint64_t>::max()) ==
           text.size();
}

// 1 to 512 bytes of UTF-8 with no control byte other than the tab.
bool plain_text(std::string_view text) {
    // The limit counts bytes, not characters: 256 two-byte characters fit, 257 do not.
    if (text.empty() || text.size() > plain_text_max_bytes) return false;
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would compare as negative and non-ASCII text
        // would be refused without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 || byte == 0x09;
    });
    return printable && well_formed_utf8(text);
}

// A path written into config.toml: safe and readable as UTF-8 by the server.
bool writable_path(const fs::path& path) {
    return safe_path(path) && well_formed_utf8(utf8_text(path));
}

// The key is written to the file without quotes, so it may hold just capitals, digits and
// underscores, which TOML accepts in a bare key. The length of 5 to 96 includes the "RULE_"
// prefix. The value is quoted later and may be any plain text.
bool valid_rule(const std::string& key, const std::string& value) {
    if (key.size() < 5 || key.size() > 96 || !key.starts_with("RULE_")) return false;
    const bool key_ok = std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    return key_ok && plain_text(value);
}

// An empty environment is valid and means an unlisted match. Otherwise each name must be in one of
// the two lists, and each value must have 1 to 2048 bytes with none below 0x20, which rules out
// line breaks, tabs and NUL.
bool valid_environment(const std::map<std::string, std::string>& environment) {
    std::size_t listing = 0;
    for (const auto& [name, value] : environment) {
        if (!one_of(listing_variables, name) && !one_of(extra_variables, name)) return false;
        if (value.empty() || value.size() > environment_value_max_bytes) return false;
        if (std::any_of(value.begin(), value.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            return false;
        listing += one_of(listing_variables, name) ? 1 : 0;
    }
    // Map keys are unique, so the count reaches 6 only when each listing variable is present once.
    return environment.empty() || listing == std::size(listing_variables);
}

// A map-creator launch needs its editor settings, the mode "ugc" and no bots. The first check must
// stay first, since the next line dereferences the optional.
bool valid_map_creator(const LocalServerLaunchConfig& config) {
    if (!config.map_creator || config.mode != "ugc" || config.bot_count != 0) return false;
    const LocalMapCreatorLaunchConfig& editor = *config.map_creator;
    return plain_text(editor.project) && plain_text(editor.title) && plain_text(editor.author) &&
           one_of(terrains, editor.terrain) && one_of(target_modes, editor.target_mode) &&
           writable_path(editor.publish_root) && writable_path(editor.retail_root) &&
           (!editor.prefab_set || *editor.prefab_set <= prefab_set_max);
}

// The single gate in front of the file text. It reads the record without changing it, and the
// first rule that fails decides the result, without saying which one it was.
bool launchable(const LocalServerLaunchConfig& config, std::uint16_t port) {
    if (port == 0) return false;
    if (!plain_text(config.name) || !plain_text(config.map)) return false;
    if (!one_of(mode_keywords, config.mode)) return false;
    if (config.max_players < 2 || config.max_players > 24) return false;
    if (config.match_length_minutes < 1 || config.match_length_minutes > 90) return false;
    // At least one slot stays free for a person: with 12 players, 11 bots pass and 12 do not. This
    // agrees with the reserve_human_slots value of 1 written below.
    if (config.bot_count >= config.max_players || config.game_rules.size() > game_rules_max)
        return false;
    // Kind and editor settings must agree: a match that carries editor settings is refused, and so
    // is an enum value outside the two known kinds.
    if (config.kind == LocalServerLaunchKind::map_creator) {
        if (!valid_map_creator(config)) return false;
    } else if (config.kind != LocalServerLaunchKind::match || config.map_creator) {
        return false;
    }
    // Staged maps belong to matches only. An empty path is fine and leaves the [world] section
    // out.
    if (!config.maps_path.empty() &&
        (config.kind != LocalServerLaunchKind::match || !writable_path(config.maps_path)))
        return false;
    if (!one_of(difficulties, config.difficulty)) return false;
    for (const auto& [key, value] : config.game_rules)
        if (!valid_rule(key, value)) return false;
    if (!valid_environment(config.environment)) return false;
    // An empty password or token means the room has none, so the format is checked only when there
    // is a value.
    if (!config.admin_password.empty() && !valid_local_room_admin_password(config.admin_password))
        return false;
    if (!config.creator_token.empty() && !valid_local_room_creator_token(config.creator_token))
        return false;
    return true;
}

// The value is appended as it stands, so callers must quote strings first. Numbers, booleans and
// arrays go in bare.
void line(std::string& out, std::string_view key, std::string_view value) {
    out.append(key).append(" = ").append(value).push_back('\n');
}

}  // namespace

// Escapes the quote, the backslash and the control bytes, so the text cannot end the string early
// or break the line. For example, a"b gains a backslash before its quote. UTF-8 is not checked
// here; callers need to have done that.
std::string toml_quote(std::string_view text) {
    std::string out = "\"";
    // Room for the text and its two quotes. Escapes make the result longer, and the string then
    // grows as usual.
    out.reserve(text.size() + 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case 0x08:
                out += "\\b";
                break;
            case 0x09:
                out += "\\t";
                break;
            case 0x0A:
                out += "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case 0x0D:
                out += "\\r";
                break;
            case 0x22:
                out += "\\\"";
                break;
            case 0x5C:
                out += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u00%02X", byte);
                    out += escaped;
                } else {
                    // Bytes from 0x80 up pass through unchanged, which keeps multi-byte UTF-8
                    // sequences whole.
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string build_local_server_toml(const LocalServerLaunchConfig& config, std::uint16_t port) {
    // Nothing is written before the complete record has passed, so the result is either a full
    // file or empty, never a partial one.
    if (!launchable(config, port)) return {};
    const auto number = [](unsigned value) { return std::to_string(value); };
    const std::string bots = number(config.bot_count);
    std::string out = "# Disposable client-owned local match. Safe to delete.\n\n";
    // In TOML a key belongs to the last header above it, so a line moved past the next header
    // would change its meaning.
    out += "[server]\n";
    line(out, "name", toml_quote(config.name));
    line(out, "port", number(port));
    line(out, "max_players", number(config.max_players));
    line(out, "tick_rate", "60");
    out += "\n[network]\n";
    line(out, "max_connections", number(config.max_players));
    line(out, "timeout_ms", "10000");
    out += "\n[game]\n";
    line(out, "default_mode", toml_quote(config.mode));
    line(out, "default_map", toml_quote(config.map));
    line(out, "bot_count", bots);
    line(out, "movement_authority", toml_quote("server"));
    line(out, "map_sync_mode", toml_quote("full"));
    out += "\n";
    if (!config.maps_path.empty()) {
        out += "[world]\n";
        line(out, "maps_path", toml_quote(utf8_text(config.maps_path)));
        out += "\n";
    }
    out += "[lobby]\n";
    line(out, "map_rotation", "[" + toml_quote(config.map) + "]");
    line(out, "match_length_minutes", number(config.match_length_minutes));
    line(out, "end_screen_seconds", "12.0");
    out += "\n[bots]\n";
    // The population is fixed at the chosen bot count: target and maximum are the same number, and
    // a count of 0 turns bots off.
    line(out, "enabled", config.bot_count != 0 ? "true" : "false");
    line(out, "population_mode", toml_quote("fixed"));
    line(out, "fill_target", bots);
    line(out, "max_bots", bots);
    line(out, "reserve_human_slots", "1");
    line(out, "difficulty", toml_quote(config.difficulty));
    line(out, "worker", toml_quote("process"));
    out += "\n[steam]\n";
    line(out, "enabled", "false");
    line(out, "public", "false");
    line(out, "require_registration", "false");
    out += "\n[emberline]\n";
    // A non-empty environment holds all six listing variables at this point, because the
    // validation refused anything less.
    line(out, "enabled", config.environment.empty() ? "false" : "true");
    line(out, "require_identity", "false");
    out += "\n[plugins]\n";
    line(out, "enabled", "false");
    out += "\n[logging]\n";
    line(out, "level", toml_quote("INFO"));
    line(out, "file", toml_quote("server.log"));
    line(out, "console", "false");
    line(out, "packet_trace", "false");
    // The header appears only when at least one secret is set, and an absent secret gets no line
    // at all.
    if (!config.admin_password.empty() || !config.creator_token.empty()) {
        out += "\n[admin]\n";
        if (!config.admin_password.empty())
            line(out, "password", toml_quote(config.admin_password));
        if (!config.creator_token.empty())
            line(out, "creator_token", toml_quote(config.creator_token));
    }
    if (config.map_creator) {
        const LocalMapCreatorLaunchConfig& editor = *config.map_creator;
        out += "\n[map_creator]\n";
        line(out, "project", toml_quote(editor.project));
        line(out, "publish_root", toml_quote(utf8_text(editor.publish_root)));
        line(out, "terrain", toml_quote(editor.terrain));
        line(out, "target_mode", toml_quote(editor.target_mode));
        line(out, "title", toml_quote(editor.title));
        line(out, "author", toml_quote(editor.author));
        line(out, "retail_root", toml_quote(utf8_text(editor.retail_root)));
        if (editor.prefab_set) line(out, "prefab_set", number(*editor.prefab_set));
    }
    if (!config.game_rules.empty()) {
        out += "\n[game_rules]\n";
        // The map iterates in key order, so the same rules give the same text whatever order they
        // were added in.
        for (const auto& [key, value] : config.game_rules)
            line(out, key, toml_quote(value));
    }
    return out;
}

std::vector<std::string> child_environment_entries(
    const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> entries;
    for (std::string& entry : core::environment_snapshot()) {
        // For an entry without an equals sign, find returns npos and the whole entry counts as the
        // name.
        const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        // The lookup needs its own string because the map is keyed by std::string. The entry is
        // moved only after the name view into it has been used for the last time.
        if (overrides.find(std::string(name)) == overrides.end())
            entries.push_back(std::move(entry));
    }
    // Appended after the inherited entries with the same names were dropped, so an overridden name
    // occurs once.
    for (const auto& [name, value] : overrides)
        entries.push_back(name + "=" + value);
    return entries;
}

bool safe_path(const fs::path& path) {
    if (path.empty()) return false;
    const std::string text = path.generic_string();
    // A path can carry a NUL that a C call would take for its end, so the path used would differ
    // from the one checked.
    return text.size() <= safe_path_max_bytes && text.find('\0') == std::string::npos;
}

std::string utf8_text(const fs::path& path) {
    // In C++20 this yields char8_t, which does not convert to std::string, hence the copy element
    // by element.
    const std::u8string text = path.generic_u8string();
    return {text.begin(), text.end()};
}

}  // namespace quarrion::platform
