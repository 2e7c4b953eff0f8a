// The user-made maps menu: its input and where each entry leads.
#include "core/diagnostic.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/projects/projects_room_impl.h"
#include "frontend/ugc/ugc_project_repository.h"

namespace quarrion::frontend {

// Runs the maps menu on top of ugc_select_menu, which holds the menu's state and turns input into
// activations. open_ugc_select checks the projects folder and then pushes the screen. Menu input
// and pointer releases may yield an activation, and both hand it to open_ugc_route, the one place
// that plays the sound and carries the entry out.
ui::DrawList ProjectsRoomImpl::ugc_select_draw_list(ui::PixelExtent extent) const {
    return UgcSelectPresentation::build(ugc_select_menu, {extent.width, extent.height, 1000});
}

void ProjectsRoomImpl::open_ugc_select() {
    const std::filesystem::path root = ugc_maps_root();
    // The text is a predicate without a full stop, because both messages below put it straight
    // after a folder name. Empty means the folder is usable.
    const std::string problem = ugc_maps_folder_problem(root);
    // Set on every opening, in both directions, so a folder put right since the last visit clears
    // the error.
    ugc_select_menu.set_invalid_data_error(!problem.empty());
    if (!problem.empty())
        core::diagnostic("ugc", "the map projects folder " + root.string() + " " + problem);
    // The push stands first in the condition so that it runs whether or not there is a problem.
    // The notice follows only a push that succeeded, as it belongs to that screen.
    if (!services_.navigation.push(FrontendScreen::UgcSelect) || problem.empty()) return;
    // The screen names the folder as it sits beside the settings: the whole
    // path does not fit the notice's line.
    const std::filesystem::path shown = root.parent_path().filename() / root.filename();
    services_.show_screen_notice(
        FrontendScreen::UgcSelect,
        shown.string() + " " + problem + ", so map editing, publishing and the Workshop are off.");
}

// Each case returns by itself and there is no default, so a new action needs its own case here or
// it does nothing.
void ProjectsRoomImpl::open_ugc_route(const UgcSelectActivation& activation) {
    switch (activation.action) {
        case UgcSelectAction::subscribe:
            services_.input.play_menu_sound(0);
            // The page opens outside the client; the screen says where it went.
            if (activation.url && services_.window.open_external_url(*activation.url)) {
                // A missing address and a refused open both skip this block and share the failure
                // notice below, which quotes the address only when there is one.
                services_.show_screen_notice(FrontendScreen::UgcSelect,
                                             "The Workshop page opened in your web browser.");
                return;
            }
            // Said on the screen and survived: no failure of the client.
            services_.show_screen_notice(
                FrontendScreen::UgcSelect,
                "The desktop could not open the Workshop page" +
                    (activation.url ? " (" + *activation.url + ")." : "."));
            return;
        case UgcSelectAction::map_editor:
            services_.input.play_menu_sound(0);
            open_ugc_editor_browser();
            return;
        case UgcSelectAction::publish_map:
            services_.input.play_menu_sound(0);
            open_ugc_publish_screen();
            return;
        case UgcSelectAction::back:
            services_.input.play_menu_sound(1);
            services_.navigation.pop();
            return;
    }
}

void ProjectsRoomImpl::handle_ugc_select_input(ui::InputEvent event) {
    if (const std::optional<UgcSelectActivation> activation = ugc_select_menu.handle(event))
        open_ugc_route(*activation);
}

void ProjectsRoomImpl::set_steam_app_id(std::uint32_t app_id) {
    (void)ugc_select_menu.set_steam_app_id(app_id);
}

void ProjectsRoomImpl::ugc_select_pointer_press(std::optional<ui::Point> point) {
    ugc_select_menu.pointer_press(point);
}

void ProjectsRoomImpl::ugc_select_pointer_move(std::optional<ui::Point> point) {
    ugc_select_menu.pointer_move(point);
}

// Only the release can lead somewhere; press and move just update the model. An empty point is
// passed on too, leaving the model to decide what a release without a position means.
void ProjectsRoomImpl::ugc_select_pointer_release(std::optional<ui::Point> point) {
    if (const std::optional<UgcSelectActivation> activation =
            ugc_select_menu.pointer_release(point))
        open_ugc_route(*activation);
}

}  // namespace quarrion::frontend
