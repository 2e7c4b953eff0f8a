#pragma once
#include <SDL.h>

#include <string>

namespace quarrion::installer {

// The installer's windows and boxes use SDL's X11 driver only. Left to
// itself SDL falls back to an off-screen driver when the display cannot be
// reached, and then shows boxes through an outside dialog program or
// through its X11 box with a parent that is no X11 window, which crashes.
// Returns SDL_InitSubSystem's result; SDL_VIDEODRIVER still overrides.
int init_installer_video();

// SDL's message boxes, shown modally on the main thread through SDL's own
// X11 box. A box is shown only over an X11 window: with another parent the
// call fails (-1, the reason in SDL_GetError) without showing anything. The
// X11 toolkit keeps font-set records for the life of the process, so a box is
// shown under a core::LeakCheckPause.
int show_message_box(const SDL_MessageBoxData& data, int& pressed);
// A box with one OK button. Without a window, a hidden X11 window of its own
// is the parent (video is started and stopped around it).
int show_simple_message_box(Uint32 flags, const char* title, const char* message,
                            SDL_Window* window);

// After a box failed: the message it should have carried, then which box
// could not be shown and SDL's reason, as two lines on standard error.
void print_box_failure(const std::string& message, const char* box);

}  // namespace quarrion::installer
