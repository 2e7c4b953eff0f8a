/*
 * Shows SDL message boxes over an X11 window and prints their text when that fails.
 * show_simple_message_box builds a box with one button, finds it a parent and passes it to
 * show_message_box, which refuses a parent that is not an X11 window. The reason for a failure
 * stays in SDL's error text, so print_box_failure should follow before other SDL calls replace it.
 */
#include "apps/asset_installer/message_box.h"

#include <SDL_syswm.h>

#include <iostream>

#include "apps/asset_installer/installer_settings.h"
#include "core/leak_check.h"

namespace quarrion::installer {

namespace {

bool is_x11_window(SDL_Window* window) {
    if (window == nullptr) return false;
    SDL_SysWMinfo info;
    // SDL requires the caller to fill in the version before the query; without it the call fails.
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

int init_installer_video() {
    // The default priority is the lowest, so a value from the environment takes precedence over
    // this one.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

int show_message_box(const SDL_MessageBoxData& data, int& pressed) {
    // SDL tries an outside dialog program first unless the parent is known
    // to be an X11 window, and its X11 box reads any parent as one.
    if (!is_x11_window(data.window))
        return SDL_SetError(
            "the box has no X11 window to be shown over (video driver %s)",
            SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "none");
    // Lives until the return expression has been evaluated, so it covers the whole time the box is
    // open.
    const core::LeakCheckPause pause;
    return SDL_ShowMessageBox(&data, &pressed);
}

int show_simple_message_box(Uint32 flags, const char* title, const char* message,
                            SDL_Window* window) {
    // Enter and Escape both press the one button, so the pressed id tells nothing and is not
    // passed on.
    const SDL_MessageBoxButtonData ok = {
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
    // Zeroed, so the parent and the colour scheme start as null; a null scheme means SDL's default
    // colours.
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.title = title;
    data.message = message;
    data.numbuttons = 1;
    data.buttons = &ok;
    int pressed = 0;
    if (window != nullptr) {
        data.window = window;
        return show_message_box(data, pressed);
    }
    if (init_installer_video() != 0) return -1;
    // Stays -1 when the hidden parent cannot be created.
    int status = -1;
    if (SDL_Window* parent = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED,
                                              SDL_WINDOWPOS_UNDEFINED, 1, 1, SDL_WINDOW_HIDDEN)) {
        data.window = parent;
        status = show_message_box(data, pressed);
        SDL_DestroyWindow(parent);
    }
    // SDL counts starts of a subsystem, so this undoes only the start above and leaves video
    // running if it was running before.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return status;
}

void print_box_failure(const std::string& message, const char* box) {
    const char* reason = SDL_GetError();
    const std::string_view name = installer_settings::program_name;
    std::cerr << name << ": " << message << '\n'
              << name << ": " << box << " could not be shown: "
              << (reason != nullptr && *reason != '\0' ? reason : "unknown error") << '\n';
}

}  // namespace quarrion::installer
