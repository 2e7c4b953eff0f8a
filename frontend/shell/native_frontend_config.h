#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/shader_quality.h"

namespace quarrion::frontend {

// The address of a page on the project's web site; the site's origin is a
// build setting (QUARRION_WEB_ORIGIN).
std::string web_page_address(std::string_view path);

struct TutorialSpawnPosition {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The frontend's start-up configuration, filled by the graphical start-up and
// moved into the frontend module.
struct NativeFrontendConfig {
    std::filesystem::path executable_directory = ".";
    std::filesystem::path client_asset_root = "assets/client";
    std::filesystem::path retail_asset_root = "assets/original";
    std::filesystem::path shader_root = "assets/generated/shaders";
    std::string player_name = "Player";
    bool audio_enabled = true;    // the audio module is created and started only when set
    bool graphics_debug = false;  // handed to the graphics device's debug switch
    std::filesystem::path settings_file = "settings.toml";
    std::filesystem::path tutorial_map = "../Quarrion/maps/Training.vxl";
    // When present the tutorial loads "maps/<name>.vxl" under retail_asset_root.
    std::optional<std::string> tutorial_map_name;
    // When present it replaces the tutorial map's resolved spawn point.
    std::optional<TutorialSpawnPosition> tutorial_spawn_position;
    std::optional<settings::ShaderQuality> shader_quality;
    std::string server_list_page = web_page_address("/serverlist/");
    std::string leaderboard_page = web_page_address("/leaderboard");
    std::string profile_page = web_page_address("/profile");
    // The port of a match or map-editor session the client hosts itself.
    std::uint16_t local_server_port = 27015;
    std::vector<std::uint16_t> lan_discovery_ports = {27015, 32887};
    std::optional<std::string> connect_address;
    std::optional<std::string> server_password;
    std::optional<std::uint64_t> steam_lobby_id;
    bool steam_only = false;
    std::filesystem::path localization_directory = "localization";
    std::filesystem::path ui_layout_file = "ui-layout.json";
};

}  // namespace quarrion::frontend
