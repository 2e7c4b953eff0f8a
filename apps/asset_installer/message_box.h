#pragma once
#include <SDL.h>

namespace quarrion::installer {

// SDL's message boxes, shown modally on the main thread. The X11 toolkit keeps
// font-set records for the life of the process, so a box is shown under a
// core::LeakCheckPause.
int show_message_box(const SDL_MessageBoxData& data, int& pressed);
int show_simple_message_box(Uint32 flags, const char* title, const char* message,
                            SDL_Window* window);

}  // namespace quarrion::installer
