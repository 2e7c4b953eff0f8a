#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "apps/asset_installer/installer_context.h"

struct SDL_Window;

namespace quarrion::installer {

// A rectangle in the window's logical units (half its size in points).
struct ProgressBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Everything one frame shows, computed from a copy of the state.
struct ProgressFrame {
    std::string window_title;  // the title, and " N%" while the share is known
    std::string title_line;
    std::string detail_line;  // "Stopping..." once a stop was asked for
    bool show_hint = false;
    ProgressBox track;
    ProgressBox fill;
};

inline constexpr std::string_view progress_stop_hint = "Close this window or press Esc to stop.";

// A line cut to the budget of the logical width: whole when it fits, else its
// first (budget - 3) bytes and "...".
std::string fit_progress_line(std::string_view text, int logical_width);

ProgressFrame layout_progress_frame(std::string_view title, std::string_view detail,
                                    double fraction, bool cancellable, bool cancel_requested,
                                    int logical_width, std::uint32_t ticks_ms);

// Runs task on one worker thread while the main thread keeps the window drawn
// about thirty times a second and turns Escape or a close request into a stop
// request when state.cancellable is set. Returns after the worker has been
// joined. Without a window the task runs on the calling thread. Call from the
// main thread only.
void run_with_progress(SDL_Window* window, ProgressState& state, const std::function<void()>& task);

}  // namespace quarrion::installer
