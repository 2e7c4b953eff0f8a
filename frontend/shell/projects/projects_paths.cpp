// The room's making and its view; where the map editor's projects live:
// "hosted_ugc/maps" beside the settings file, the client's own folder in a
// packaged install, and the project of the running session.
#include <memory>
#include <utility>

#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/projects/projects_room_impl.h"

namespace quarrion::frontend {

// Builds the concrete room behind the abstract interface, hands out a read-only view of its state,
// and says where projects lie on disk and which one the running session edits. The session's title
// and stem are set and cleared together, so both describe the same project or neither does.
std::unique_ptr<ProjectsRoom> ProjectsRoom::make(ProjectsServices services, UgcPublisher publisher,
                                                 UgcSocialLobbySource lobby_source,
                                                 UgcSocialQueue queue) {
    return std::make_unique<ProjectsRoomImpl>(std::move(services), std::move(publisher),
                                              std::move(lobby_source), std::move(queue));
}

// An empty publisher is replaced by the default one here, so a publication always has something to
// call. The lobby source and queue may stay empty.
ProjectsRoomImpl::ProjectsRoomImpl(ProjectsServices services, UgcPublisher publisher,
                                   UgcSocialLobbySource lobby_source, UgcSocialQueue queue)
    : services_(std::move(services)),
      ugc_publisher(publisher ? std::move(publisher) : default_ugc_publisher()),
      ugc_social_lobby_source(std::move(lobby_source)),
      ugc_social_queue(std::move(queue)) {}
ProjectsRoomImpl::~ProjectsRoomImpl() = default;

// The members are matched to the view's fields by position, so their order here must follow the
// struct's declaration.
ProjectsRoomView ProjectsRoomImpl::view() const {
    return {ugc_select_menu,  ugc_publish_menu,       ugc_publish_task,   ugc_editor_browser,
            ugc_editor_lobby, ugc_ingame_settings,    ugc_map_title,      ugc_map_project_stem,
            ugc_lobby_id,     ugc_lobby_list_request, lobby_notice.text()};
}

// Only composes the path and creates nothing: settings at /a/b/settings.cfg give
// /a/b/hosted_ugc/maps.
std::filesystem::path ProjectsRoomImpl::ugc_maps_root() const {
    return services_.config.settings_file.parent_path() / "hosted_ugc" / "maps";
}

const std::string& ProjectsRoomImpl::ugc_project_stem() const {
    return ugc_map_project_stem;
}

void ProjectsRoomImpl::adopt_session_project(std::string title, std::string stem) {
    ugc_map_title = std::move(title);
    ugc_map_project_stem = std::move(stem);
}

void ProjectsRoomImpl::forget_session_project() {
    ugc_map_title.clear();
    ugc_map_project_stem.clear();
}

}  // namespace quarrion::frontend
