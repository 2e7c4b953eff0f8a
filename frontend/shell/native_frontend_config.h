#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/shader_quality.h"

namespace quarrion::frontend {

class SoundPort;

// The address of a page on the project's web site; the site's origin is a
// build setting (QUARRION_WEB_ORIGIN).
std::string web_page_address(std::string_view path);

// The origin of the score and server-list service: the build setting
// QUARRION_SCORE_SERVICE_ORIGIN, or the environment variable of that name
// when it holds an HTTPS or loopback HTTP origin (a stand-in of the service
// on this computer); a final slash is dropped.
std::string score_service_origin();

// The address of a page of the score and server-list service.
std::string score_service_address(std::string_view path);

// The CA file the client's HTTPS requests trust: the environment variable
// QUARRION_CA_FILE when it names one (a stand-in of the online services on
// this computer with a certificate authority of its own); empty, the
// system's bundle, otherwise.
std::string service_ca_file();

// A point in map coordinates.
struct TutorialPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The frontend's start-up configuration, filled by the graphical start-up and
// moved into the frontend module.
struct NativeFrontendConfig {
    // The frontend's steady clock, for every wait and turn it times; the
    // system's when unset.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // Builds the port the match's sounds go through once the audio module is
    // created; the sound card's own port when unset.
    std::function<std::unique_ptr<SoundPort>()> sound_port;
    std::filesystem::path executable_dir = ".";
    std::filesystem::path client_asset_root = "assets/client";
    std::filesystem::path retail_asset_root = "assets/original";
    std::filesystem::path shader_root = "assets/generated/shaders";
    std::string player_name = "Player";
    bool audio_enabled = true;    // the audio module is created and started only when set
    bool graphics_debug = false;  // handed to the graphics device's debug switch
    std::filesystem::path settings_file = "settings.toml";
    // A relative path is taken against executable_dir (resolved_training_map).
    std::filesystem::path training_map = "../Quarrion/maps/Training.vxl";
    // When present the tutorial loads "maps/<name>.vxl" under retail_asset_root.
    std::optional<std::string> tutorial_map_name;
    std::optional<std::string> tutorial_skydome;
    // When present it replaces the tutorial map's resolved spawn point.
    std::optional<TutorialPoint> tutorial_spawn_position;
    // The map column (x, y) the spawn is resolved from, each rounded.
    std::optional<std::pair<double, double>> tutorial_spawn_column;
    std::optional<TutorialPoint> tutorial_look_at;
    std::optional<settings::ShaderQuality> shader_quality;
    std::string server_list_url = score_service_address("/serverlist/");
    std::string leaderboard_url = score_service_address("/leaderboard");
    std::string profile_url = score_service_address("/profile");
    // The CA file every HTTPS request of the client trusts; empty: the
    // system's bundle.
    std::string ca_file = service_ca_file();
    // The score account configured at start-up; the identity glue replaces
    // it with a signed-in account's.
    std::uint64_t player_id = 0;
    // The identity service's state file; empty: ZHQ_EMBERLINE_STATE_PATH or
    // the user's data folder.
    std::filesystem::path identity_state_path;
    // Where the dedicated-server program is looked for; empty: the default.
    std::filesystem::path local_server_bundle;
    // The port of a match or map-editor session the client hosts itself.
    std::uint16_t local_host_port = 27015;
    std::vector<std::uint16_t> lan_discovery_ports = {27015, 32887};
    // The local network's query also goes to the broadcast address; without
    // it only this computer is asked.
    bool lan_discovery_broadcast = true;
    // HOST:PORT, steam:ID, with an optional "?password=" suffix.
    std::optional<std::string> connect_address;
    std::optional<std::string> connect_password;  // never logged
    std::optional<std::uint64_t> steam_lobby_id;
    bool steam_only_hosting = false;
    // Development overrides that no command-line option reaches.
    // The effect the gameplay debug lab opens on at start ("corpse", "grave",
    // "grenade", any other text the rocket); the client reads it from
    // QUARRION_DEBUG_VFX.
    std::optional<std::string> debug_vfx;
    std::optional<double> debug_vfx_interval;  // seconds
    // The screen opened over the main menu at start ("ugc_loadout"); the
    // client reads it from QUARRION_FIXTURE_SCREEN.
    std::optional<std::string> fixture_screen;
    std::filesystem::path localization_dir = "localization";
    std::filesystem::path ui_layout_file = "ui-layout.json";
    bool layout_editor_active = false;
    // Records graphics calls instead of drawing (tests and benchmarks).
    bool record_only_graphics = false;
    // Recording keeps each static buffer's bytes for tests to read back;
    // benchmarks that measure memory switch it off.
    bool keep_recorded_buffers = true;
};

// The training map as the tutorial opens it: a relative path is taken
// against the program's folder, so the client may start from any folder.
std::filesystem::path resolved_training_map(const NativeFrontendConfig& config);

// A configuration over a program folder laid out as the packaged client is:
// "assets/original" and "assets/client", with "settings.toml",
// "localization" and "ui-layout.json" beside the program. The client itself,
// the fixture program and the development tools start from it.
NativeFrontendConfig program_folder_config(const std::filesystem::path& folder,
                                           const std::filesystem::path& shader_root);

}  // namespace quarrion::frontend
