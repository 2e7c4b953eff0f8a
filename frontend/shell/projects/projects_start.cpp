// An editor session: the lobby's settings become a start of the client's own
// server in map-creator mode on the baseplate's terrain, with a project stem
// that clashes with no other project, which the local-hosting start then
// launches and joins. The owner of a social editor lobby also lists the
// session through a relay lobby.
#include <array>
#include <utility>

#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/projects/projects_room_impl.h"
#include "frontend/shell/social/social_room.h"
#include "platform/hosting/local_server_process.h"

namespace quarrion::frontend {
namespace {

// The template map names, spelt exactly as they travel, and their terrain.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> terrain_by_baseplate{{
    {"DesertBaseplate", "desert"},
    {"LunarBaseplate", "lunar"},
    {"MountainBaseplate", "mountain"},
    {"GrasslandBaseplate", "grassland"},
    {"Templebaseplate", "temple"},
    {"UrbanBaseplate", "urban"},
    {"MarshTemplate", "marsh"},
    {"SnowyBaseplate", "snowy"},
    {"WaterBaseplate", "water"},
}};

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

void ProjectsRoomImpl::begin_ugc_editor_loading(const UgcEditorConfiguration& configuration) {
    HostableServerBundle bundle = services_.hosting.hostable_local_server_bundle(
        "A client-owned local session is already active");
    if (!bundle.folder) {
        lobby_notice.say(std::move(bundle.error));
        return;
    }
    const auto row =
        std::find_if(terrain_by_baseplate.begin(), terrain_by_baseplate.end(),
                     [&](const auto& entry) { return entry.first == configuration.map_name; });
    if (row == terrain_by_baseplate.end()) {
        lobby_notice.say("The selected UGC baseplate is not supported");
        return;
    }

    std::string stem = configuration.project_stem;
    if (!configuration.saved_project) {
        const std::vector<std::string> stems = list_ugc_map_stems(ugc_maps_root());
        const bool taken = std::any_of(
            stems.begin(), stems.end(),
            [&](const std::string& existing) { return same_ignoring_case(existing, stem); });
        if (stem.empty() || taken) stem = generate_ugc_map_filename(stems);
    }

    const std::filesystem::path settings_folder = services_.config.settings_file.parent_path();
    platform::LocalServerLaunchConfig launch;
    launch.kind = platform::LocalServerLaunchKind::map_creator;
    launch.bundle_directory = *bundle.folder;
    launch.session_root = settings_folder / "local-server-sessions";
    launch.name = "Map Creator - " + configuration.map_title;
    launch.mode = "ugc";
    launch.map = configuration.map_name;
    launch.preferred_port = services_.config.local_host_port;
    launch.max_players = configuration.max_players;
    launch.match_length_minutes = 15;
    launch.bot_count = 0;
    platform::LocalMapCreatorLaunchConfig creator;
    creator.project = stem;
    creator.terrain = std::string(row->second);
    creator.target_mode = configuration.mode;
    creator.title = configuration.map_title;
    creator.author = services_.config.player_name;
    creator.publish_root = settings_folder / "hosted_ugc";
    creator.retail_root = services_.config.retail_asset_root;
    creator.prefab_set = configuration.prefab_set;
    launch.map_creator = std::move(creator);

    std::optional<RelayLobbyRequest> request;
    if (const std::optional<UgcSocialLobbyView> lobby = active_ugc_social_lobby();
        lobby && lobby->lobby_type == "ugc" &&
        ugc_lobby_owned_by(*lobby, services_.social->view().friends_lobby.local_account_id())) {
        request = RelayLobbyRequest{};
        request->name = launch.name;
        request->map = configuration.map_name;
        request->game_mode = "MAP_CREATOR";
        request->mode_tla = "ugc";
        request->max_players = launch.max_players;
        request->playlist_id = 0;
        request->texture_skin = "ugc";
        request->classic = false;
    }
    RoomResult started = services_.hosting.begin_owned_local_server(
        std::move(launch), "MAP_CREATOR", false, "ugc", std::move(request));
    if (!started.error.empty()) lobby_notice.say(std::move(started.error));
    // The project is the session's once its start is under way; a start
    // refused at once leaves no project behind.
    if (services_.hosting.local_host_in_use())
        adopt_session_project(configuration.map_title, std::move(stem));
}

}  // namespace quarrion::frontend
