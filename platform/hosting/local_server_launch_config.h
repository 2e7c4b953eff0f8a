#pragma once
// What the client starts its own dedicated server with: the launch record,
// the text of the server's config.toml built from it, the environment the
// server inherits, and the two path rules every hosted file goes through.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::platform {

enum class LocalServerLaunchKind : std::uint8_t {
    match = 0,        // "Quarrion"
    map_creator = 1,  // "QuarrionMapCreator"
};

// The map editor's settings of a map-creator launch.
struct LocalMapCreatorLaunchConfig {
    std::string project;      // the map file stem the editor opens
    std::string terrain;      // "desert", "lunar", "mountain", ...
    std::string target_mode;  // the mode the map is made for: "tdm", "ctf", ...
    std::string title;
    std::string author;
    std::filesystem::path publish_root;      // where the editor saves projects
    std::filesystem::path retail_root;       // the installed retail assets
    std::optional<std::uint8_t> prefab_set;  // 0 to 5
};

struct LocalServerLaunchConfig {
    LocalServerLaunchConfig() = default;
    LocalServerLaunchConfig(const LocalServerLaunchConfig&) = default;
    LocalServerLaunchConfig(LocalServerLaunchConfig&&) noexcept = default;
    LocalServerLaunchConfig& operator=(const LocalServerLaunchConfig&) = default;
    LocalServerLaunchConfig& operator=(LocalServerLaunchConfig&&) noexcept = default;
    ~LocalServerLaunchConfig() = default;

    LocalServerLaunchKind kind = LocalServerLaunchKind::match;
    std::filesystem::path bundle_directory;
    // Where the private session folder is made; empty: the user's runtime
    // folder, or a folder of this user's own under the temporary folder.
    std::filesystem::path session_root;
    std::string name = "Local Quarrion Match";
    std::string mode = "tdm";
    std::string map = "AncientEgypt";  // for a custom map, its file stem
    std::map<std::string, std::string> game_rules;
    std::uint16_t preferred_port = 27015;  // the first port tried
    std::uint16_t max_players = 12;
    std::uint16_t match_length_minutes = 15;
    std::uint16_t bot_count = 0;
    std::string difficulty = "mixed";
    std::map<std::string, std::string> environment;  // laid over the client's own
    std::optional<LocalMapCreatorLaunchConfig> map_creator;
    std::vector<std::filesystem::path> custom_map_files;
    std::filesystem::path maps_path;  // the staged custom maps, set by the start
    std::string admin_password;       // never logged
    std::string creator_token;        // never logged
};

// The text of the server's config.toml, or empty when the configuration
// cannot be launched or the port is 0. Every text value must be well-formed
// UTF-8, since the server reads the file as such.
std::string build_local_server_toml(const LocalServerLaunchConfig& config, std::uint16_t port);

// The text as a TOML basic string, quotes included.
std::string toml_quote(std::string_view text);

// The server's environment: the client's own entries, in their order, except
// those the overrides name, then every override as "NAME=value" in name
// order. Read under the process environment lock.
std::vector<std::string> child_environment_entries(
    const std::map<std::string, std::string>& overrides);

// Whether a path may be handed to the server or copied: not empty, its
// generic form at most 4096 bytes and free of NUL bytes.
bool safe_path(const std::filesystem::path& path);

// The path's generic form as UTF-8 text.
std::string utf8_text(const std::filesystem::path& path);

}  // namespace quarrion::platform
