/*
 * Runs a task on a worker thread while the calling thread keeps its window alive and draws the
 * progress. In each round run_with_progress copies the shared ProgressState, layout_progress_frame
 * turns the copy into text lines and boxes without calling SDL, and draw_frame paints them. A
 * request to stop travels the other way, through the atomic cancel flag. Layout uses logical
 * units, two window pixels each.
 */
#include "apps/asset_installer/progress_window.h"

#include <SDL.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "apps/asset_installer/bitmap_font.h"
#include "apps/asset_installer/installer_settings.h"
#include "core/leak_check.h"

namespace quarrion::installer {
namespace {

struct Colour {
    Uint8 r, g, b, a;
};

// The window's palette.
constexpr Colour background{24, 26, 30, 255};
constexpr Colour title_colour{235, 235, 235, 255};
constexpr Colour detail_colour{170, 175, 185, 255};
constexpr Colour track_colour{60, 64, 72, 255};
constexpr Colour fill_colour{214, 160, 48, 255};
constexpr Colour hint_colour{130, 135, 145, 255};

// Positions are in logical units. A window of 720 by 200 pixels has 360 by 100 of them, so the bar
// spans 46 to 60 and the hint starts below it at 68.
constexpr int margin = 10;
constexpr int title_y = 10;
constexpr int detail_y = 26;
constexpr int bar_y = 46;
constexpr int bar_height = 14;
constexpr int hint_y = 68;
constexpr int sweep_width = 40;
constexpr std::uint32_t sweep_period_ms = 1600;
// Must agree with the halved width that run_with_progress passes to the layout; otherwise the bar
// no longer fits the window.
constexpr float render_scale = 2.0f;

void set_colour(SDL_Renderer* renderer, Colour c) {
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
}

void fill(SDL_Renderer* renderer, const ProgressBox& box, Colour c) {
    // At fraction 0 the filled part has no width and nothing is drawn.
    if (box.width <= 0 || box.height <= 0) return;
    set_colour(renderer, c);
    const SDL_Rect rect{box.x, box.y, box.width, box.height};
    SDL_RenderFillRect(renderer, &rect);
}

// Collects each lit dot of the line as a one-unit square and draws them in a single call. A
// character of several UTF-8 bytes takes one cell for each byte.
void draw_text(SDL_Renderer* renderer, std::string_view text, int x, int y, Colour c) {
    std::vector<SDL_Rect> dots;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes above 127 would be negative; the cast keeps them in the
        // range 0 to 255.
        const auto character = static_cast<unsigned char>(text[i]);
        const int cell_x = x + static_cast<int>(i) * bitmap_font::cell_size;
        for (int row = 0; row < bitmap_font::glyph_height; ++row)
            for (int column = 0; column < bitmap_font::glyph_width; ++column)
                if (bitmap_font::dot(character, column, row))
                    dots.push_back({cell_x + column, y + row, 1, 1});
    }
    if (dots.empty()) return;
    set_colour(renderer, c);
    SDL_RenderFillRects(renderer, dots.data(), static_cast<int>(dots.size()));
}

void draw_frame(SDL_Renderer* renderer, const ProgressFrame& frame) {
    SDL_RenderSetScale(renderer, render_scale, render_scale);
    set_colour(renderer, background);
    SDL_RenderClear(renderer);
    draw_text(renderer, frame.title_line, margin, title_y, title_colour);
    draw_text(renderer, frame.detail_line, margin, detail_y, detail_colour);
    fill(renderer, frame.track, track_colour);
    fill(renderer, frame.fill, fill_colour);
    if (frame.show_hint) draw_text(renderer, progress_stop_hint, margin, hint_y, hint_colour);
    SDL_RenderPresent(renderer);
}

// Only recognises the request. Whether it counts is decided in run_with_progress, by the
// cancellable flag.
bool asks_to_stop(const SDL_Event& event) {
    if (event.type == SDL_QUIT) return true;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) return true;
    return event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE;
}

}  // namespace

// Allows one byte of text for every 8 units between the margins. At width 360 that is 340 / 8 =
// 42, so a text of 43 bytes is cut to 39 and the dots. The minimum of 8 keeps budget - 3 from
// wrapping around in a very narrow window.
std::string fit_progress_line(std::string_view text, int logical_width) {
    const int scaled = static_cast<int>(0.125 * static_cast<double>(logical_width - 2 * margin));
    const std::size_t budget = static_cast<std::size_t>(scaled > 8 ? scaled : 8);
    if (text.size() <= budget) return std::string(text);
    return std::string(text.substr(0, budget - 3)) + "...";
}

ProgressFrame layout_progress_frame(std::string_view title, std::string_view detail,
                                    double fraction, bool cancellable, bool cancel_requested,
                                    int logical_width, std::uint32_t ticks_ms) {
    ProgressFrame frame;
    frame.window_title = std::string(title);
    // A negative fraction means the share is unknown, so the title carries no percentage.
    // Otherwise it is cut to whole percents: 0.756 shows 75%.
    if (fraction >= 0.0) {
        frame.window_title += ' ';
        frame.window_title += std::to_string(static_cast<long long>(fraction * 100.0));
        frame.window_title += '%';
    }
    frame.title_line = fit_progress_line(title, logical_width);
    frame.detail_line = fit_progress_line(cancel_requested ? "Stopping..." : detail, logical_width);
    frame.show_hint = cancellable && !cancel_requested;
    const int track_width = logical_width - 2 * margin;
    frame.track = {margin, bar_y, track_width, bar_height};
    if (fraction >= 0.0) {
        // At width 360 the track is 340 wide, so 0.5 fills 170. A fraction above 1 is held to the
        // full track.
        const int width = fraction > 1.0
                              ? track_width
                              : static_cast<int>(static_cast<double>(track_width) * fraction);
        frame.fill = {margin, bar_y, width, bar_height};
    } else {
        // With no known share a short block sweeps along the track. At 2000 ms the remainder is
        // 400, the phase 0.25 and x = 10 + 0.25 * 300 = 85. The phase stays below 1, so the block
        // does not pass the right end, and then it starts again from the left.
        const double phase = static_cast<double>(ticks_ms % sweep_period_ms) / sweep_period_ms;
        const int x =
            margin + static_cast<int>(phase * static_cast<double>(track_width - sweep_width));
        frame.fill = {x, bar_y, sweep_width, bar_height};
    }
    return frame;
}

void run_with_progress(SDL_Window* window, ProgressState& state,
                       const std::function<void()>& task) {
    // Cleared before the worker starts, so that one state can serve several tasks. A finished flag
    // left over from the last one would end the loop at once.
    state.cancel_requested.store(false);
    state.finished.store(false);
    // Without a window the task runs on the calling thread, and no events are read that could
    // request a stop.
    if (window == nullptr) {
        task();
        return;
    }
    // May stay null if SDL cannot create one; the loop then still handles events and updates the
    // window title.
    SDL_Renderer* renderer = nullptr;
    {
        const core::LeakCheckPause pause;  // the graphics driver keeps its state for the process
        renderer = SDL_CreateRenderer(window, -1, 0);
    }
    // The lambda refers to locals of this function, which the join below keeps valid. The task
    // must not let an exception out, since that would end the process.
    std::thread worker([&] {
        task();
        state.finished.store(true, std::memory_order_release);
    });
    std::string last_title;
    bool drawn = false;
    while (!state.finished.load(std::memory_order_acquire)) {
        SDL_Event event;
        // Emptied in every round so that the window keeps responding. A request to stop is dropped
        // while the state is not cancellable.
        while (SDL_PollEvent(&event) != 0) {
            if (asks_to_stop(event) && state.cancellable) {
                state.cancel_requested.store(true);
                // Wakes a worker that is blocked in a wait on this flag, so it need not sit out
                // its delay first.
                state.cancel_requested.notify_all();
            }
        }
        std::string title;
        std::string detail;
        double fraction = -1.0;
        bool cancellable = false;
        {
            // Held just for the copy, so the worker does not wait while a frame is laid out and
            // drawn.
            const std::lock_guard lock(state.mutex);
            title = state.title;
            detail = state.detail;
            fraction = state.fraction;
            cancellable = state.cancellable;
        }
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window, &width, &height);
        const ProgressFrame frame =
            layout_progress_frame(title, detail, fraction, cancellable,
                                  state.cancel_requested.load(), width / 2, SDL_GetTicks());
        // The title is sent to the window system when it changes, not with each frame.
        if (frame.window_title != last_title) {
            SDL_SetWindowTitle(window, frame.window_title.c_str());
            last_title = frame.window_title;
        }
        if (renderer != nullptr) {
            draw_frame(renderer, frame);
            if (!drawn) core::keep_graphics_drivers_loaded();
            drawn = true;
        }
        // Limits the loop to about 30 frames a second. The end of the task may thus be noticed one
        // delay late.
        SDL_Delay(installer_settings::frame_delay_ms);
    }
    // Required before the thread object goes: destroying one that is still joinable terminates the
    // program.
    worker.join();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
}

}  // namespace quarrion::installer
