#include "apps/asset_installer/message_box.h"

#include "core/leak_check.h"

namespace quarrion::installer {

int show_message_box(const SDL_MessageBoxData& data, int& pressed) {
    const core::LeakCheckPause pause;
    return SDL_ShowMessageBox(&data, &pressed);
}

int show_simple_message_box(Uint32 flags, const char* title, const char* message,
                            SDL_Window* window) {
    const core::LeakCheckPause pause;
    return SDL_ShowSimpleMessageBox(flags, title, message, window);
}

}  // namespace quarrion::installer
