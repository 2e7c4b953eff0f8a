// The user-made maps' screens as the shell meets them: the maps menu, the
// publish screen, the editor lobby browser and the editor lobby, each one's
// draw list, pointer, wheel, menu input and typed text.
#include <array>

#include "frontend/input/scancodes.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/projects/projects_room_impl.h"

namespace quarrion::frontend {

namespace {

// Sends what the shell delivers for a screen to that screen's own handler in the room. Drawing,
// release and menu input treat the editor lobby as the default case, while press and move name it
// and let the default do nothing. After a release or menu input in the lobby, the window's text
// input is brought into line with the title editing state, on which typed text and Backspace also
// depend.
constexpr std::array projects_screens{FrontendScreen::UgcSelect, FrontendScreen::UgcPublish,
                                      FrontendScreen::UgcEditorBrowser,
                                      FrontendScreen::UgcEditorLobby};

}  // namespace

// The span views a constant with static storage, so a caller may keep it beyond the call.
std::span<const FrontendScreen> ProjectsRoomImpl::owned_screens() const {
    return projects_screens;
}

// Any screen not named here draws the editor lobby, so a fifth entry in projects_screens needs its
// own case in this switch, in the release and in the menu input.
ui::DrawList ProjectsRoomImpl::screen_draw_list(FrontendScreen screen,
                                                ui::PixelExtent extent) const {
    switch (screen) {
        case FrontendScreen::UgcSelect:
            return ugc_select_draw_list(extent);
        case FrontendScreen::UgcPublish:
            return ugc_publish_draw_list(extent);
        case FrontendScreen::UgcEditorBrowser:
            return ugc_editor_browser_draw_list(extent);
        default:
            return ugc_editor_lobby_draw_list(extent);
    }
}

void ProjectsRoomImpl::screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) {
    switch (screen) {
        case FrontendScreen::UgcSelect:
            ugc_select_pointer_press(pointer.point);
            return;
        case FrontendScreen::UgcEditorBrowser:
            ugc_editor_browser_pointer_press(pointer.point);
            return;
        case FrontendScreen::UgcEditorLobby:
            ugc_editor_lobby_pointer_press(pointer.point);
            return;
        default:
            return;  // the publish screen acts on its release
    }
}

void ProjectsRoomImpl::screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) {
    switch (screen) {
        case FrontendScreen::UgcSelect:
            ugc_select_pointer_move(pointer.point);
            return;
        case FrontendScreen::UgcEditorBrowser:
            ugc_editor_browser_pointer_move(pointer.point);
            return;
        case FrontendScreen::UgcEditorLobby:
            ugc_editor_lobby_pointer_move(pointer.point);
            return;
        default:
            return;
    }
}

// The click count is ignored, so the second release of a double click is handled like the first.
void ProjectsRoomImpl::screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                              std::uint8_t) {
    switch (screen) {
        case FrontendScreen::UgcSelect:
            ugc_select_pointer_release(pointer.point);
            return;
        case FrontendScreen::UgcPublish:
            // The publish screen takes the pointer's pixels where the others take its point. A
            // release without them is dropped here, since the handler needs a real position.
            if (pointer.pixels) handle_ugc_publish_click(*pointer.pixels);
            return;
        case FrontendScreen::UgcEditorBrowser:
            ugc_editor_browser_pointer_release(pointer.point);
            return;
        default:
            // The release goes first because it can start or end the title edit, and the call
            // after it reads the resulting state.
            ugc_editor_lobby_pointer_release(pointer.point);
            follow_lobby_title_editing();
            return;
    }
}

// The sign is turned because the row handlers take a positive delta as further down the list:
// three steps away from the player arrive as -3. The maps menu and the editor lobby ignore the
// wheel.
void ProjectsRoomImpl::screen_wheel(FrontendScreen screen, ui::Point, std::int32_t steps) {
    // Away from the player (positive steps) scrolls toward the first row.
    if (screen == FrontendScreen::UgcPublish)
        scroll_ugc_publish_rows(-steps);
    else if (screen == FrontendScreen::UgcEditorBrowser)
        scroll_ugc_editor_browser_rows(-steps);
}

// Every path answers true, even when the model makes nothing of the event, so Back is never left
// over for the caller to act on as well.
bool ProjectsRoomImpl::screen_input(FrontendScreen screen, ui::InputEvent event) {
    // Each screen's model takes its own Back.
    switch (screen) {
        case FrontendScreen::UgcSelect:
            handle_ugc_select_input(event);
            return true;
        case FrontendScreen::UgcPublish:
            handle_ugc_publish_input(event);
            return true;
        case FrontendScreen::UgcEditorBrowser:
            handle_ugc_editor_browser_input(event);
            return true;
        default:
            handle_ugc_editor_lobby_input(event);
            // Runs after the input for the same reason as on release: the event may have begun or
            // finished the title edit.
            follow_lobby_title_editing();
            return true;
    }
}

// Text that arrives while no title is being edited is dropped, as is text for the other three
// screens.
void ProjectsRoomImpl::screen_text(FrontendScreen screen, std::string_view text) {
    if (screen == FrontendScreen::UgcEditorLobby && editing_ugc_lobby_title())
        type_ugc_lobby_title(text);
}

// Switches text input off as well as on. The check of the active screen matters because the input
// just handled may have led away from the lobby, and the screen now showing must not have its text
// input changed from here.
void ProjectsRoomImpl::follow_lobby_title_editing() {
    // The window takes text while the lobby's title is being edited.
    if (services_.navigation.active() == FrontendScreen::UgcEditorLobby)
        services_.input.set_text_input(editing_ugc_lobby_title());
}

// Backspace erases the lobby's title while it is typed.
ScreenKey ProjectsRoomImpl::screen_key_down(FrontendScreen screen,
                                            const platform::WindowEvent& event) {
    // Every other key goes onward, even during the edit. Repeats are not filtered out, so holding
    // Backspace erases one character for each repeat event.
    if (screen != FrontendScreen::UgcEditorLobby || !editing_ugc_lobby_title() ||
        event.scancode != scancode::backspace)
        return ScreenKey::onward;
    erase_ugc_lobby_title_character();
    return ScreenKey::taken;
}

// The main menu opens the projects at their list.
bool ProjectsRoomImpl::screen_open(FrontendScreen screen, FrontendScreen) {
    // Only the maps menu is opened this way; for the room's other screens the answer is false and
    // nothing has changed. True says that the request was handled here, and the screen the player
    // came from plays no part.
    if (screen != FrontendScreen::UgcSelect) return false;
    open_ugc_select();
    return true;
}

}  // namespace quarrion::frontend
