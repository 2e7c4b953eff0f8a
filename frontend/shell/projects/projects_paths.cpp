// Where the map editor's projects live: "hosted_ugc/maps" beside the
// settings file, the client's own folder in a packaged install.
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/projects/projects_room.h"

namespace quarrion::frontend {

std::filesystem::path ProjectsRoom::ugc_maps_root() const {
    return shell.config.settings_file.parent_path() / "hosted_ugc" / "maps";
}

const std::string& ProjectsRoom::ugc_project_stem() const {
    return ugc_map_project_stem;
}

void ProjectsRoom::forget_session_project() {
    ugc_map_title.clear();
    ugc_map_project_stem.clear();
}

}  // namespace quarrion::frontend
