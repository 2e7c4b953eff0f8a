// The loading screens as the shell meets them: the start-up loading screen
// and a match's, with the START glow's blink, the splash's fade over the map,
// the score list's thumb and wheel, the tabs' clicks and the password typed.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "core/diagnostic.h"
#include "frontend/input/key_chords.h"
#include "frontend/match/live_match_state.h"
#include "frontend/match/loading_presentation.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room_impl.h"
#include "frontend/shell/scores/scores_room.h"
#include "render/world/world_renderer.h"

namespace quarrion::frontend {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array loading_screens{FrontendScreen::StartupLoading, FrontendScreen::GameLoading};

// The START glow's half period and the splash's fade time.
constexpr double loading_blink_seconds = 5.0 / 12.0;
constexpr double loading_fade_seconds = 1.0;

// The score list, in canvas pixels, both ends inclusive, and its track.
bool in_score_list(ui::Point p) {
    return p.x >= 83 && p.x <= 716 && p.y >= 157 && p.y <= 416;
}
constexpr double score_track_top = 179.0;
constexpr double score_track_height = 216.0;

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Both handles name the same map, or both none: the fade restarts for each
// new map, even one that took the address of a map already freed.
bool same_map(const std::weak_ptr<world::VxlMap>& seen,
              const std::shared_ptr<world::VxlMap>& held) {
    return !seen.owner_before(held) && !held.owner_before(seen);
}

}  // namespace

std::span<const FrontendScreen> LiveMatchRoomImpl::owned_screens() const {
    return loading_screens;
}

void LiveMatchRoomImpl::advance_loading_looks() {
    const std::optional<FrontendScreen> screen = services_.navigation.active();
    if (screen != FrontendScreen::GameLoading && screen != FrontendScreen::StartupLoading) return;
    const Clock::time_point now = services_.clock();
    if (!loading_snapshot().ready) {
        loading_blink_active = false;
    } else if (!loading_blink_active) {
        loading_blink_active = true;
        loading_blink_start = now;
        // Said once a match's START shows pressable, for a log that asks why
        // a start was not taken.
        if (screen == FrontendScreen::GameLoading) core::diagnostic("loading", "START ready");
    }
    // The splash fades over each new map the match's loading screen shows.
    const std::shared_ptr<world::VxlMap> shown =
        screen == FrontendScreen::GameLoading && services_.world_renderer.is_initialized()
            ? services_.map
            : nullptr;
    if (!same_map(loading_fade_world, shown)) {
        loading_fade_world = shown;
        loading_fade_start = now;
    }
}

ui::DrawList LiveMatchRoomImpl::screen_draw_list(FrontendScreen screen,
                                                 ui::PixelExtent extent) const {
    const MatchLoadingSnapshot snapshot = loading_snapshot();
    // The frontend's clock times the START glow's blink and the splash's
    // fade, from where the tick saw them begin; one the tick has not seen
    // yet begins now.
    const Clock::time_point now = services_.clock();
    LoadingPresentationContext context;
    context.extent = extent;
    context.translate = [this](std::string_view key) { return services_.localized_text(key); };

    if (snapshot.ready && loading_blink_active) {
        const double elapsed = seconds_between(loading_blink_start, now);
        context.blink =
            elapsed > 0.0 && static_cast<long long>(elapsed / loading_blink_seconds) % 2 == 1;
    }
    if (screen == FrontendScreen::GameLoading && services_.world_renderer.is_initialized() &&
        services_.map) {
        const double faded = same_map(loading_fade_world, services_.map)
                                 ? seconds_between(loading_fade_start, now)
                                 : 0.0;
        const double left = 1.0 - faded / loading_fade_seconds;
        context.opacity =
            static_cast<std::uint16_t>(std::lround(1000.0 * std::clamp(left, 0.0, 1.0)));
    }
    ui::DrawList list = build_match_loading_screen(snapshot, context);
    append_server_password_prompt(list);
    return list;
}

void LiveMatchRoomImpl::screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) {
    if (screen != FrontendScreen::GameLoading) return;
    services_.scores->end_score_drag();
    if (!pointer.pixels) return;
    // A press on the score list's thumb grips it where it was taken.
    const MatchLoadingSnapshot snapshot = loading_snapshot();
    const ui::DrawRect thumb = loading_layout::score_thumb(snapshot);
    const bool scores = snapshot.selected_tab < snapshot.tabs.size() &&
                        snapshot.tabs[snapshot.selected_tab] == MatchLoadingTab::scores;
    const double x = pointer.pixels->x, y = pointer.pixels->y;
    if (scores && thumb.height < score_track_height && x >= thumb.x && x < thumb.x + thumb.width &&
        y >= thumb.y && y < thumb.y + thumb.height) {
        services_.scores->begin_score_drag(y - thumb.y);
    }
}

void LiveMatchRoomImpl::screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) {
    if (screen != FrontendScreen::GameLoading) return;
    const double track =
        score_track_height - loading_layout::score_thumb(loading_snapshot()).height;
    if (const std::optional<double> grip = services_.scores->score_drag_grip();
        grip && pointer.pixels && track > 0)
        scroll_loading_scores_to((pointer.pixels->y - *grip - score_track_top) / track);
}

void LiveMatchRoomImpl::screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                               std::uint8_t) {
    if (screen != FrontendScreen::GameLoading) return;
    // The release that ends a thumb drag is not also a click.
    if (services_.scores->end_score_drag()) return;
    if (pointer.pixels) handle_loading_click(*pointer.pixels);
}

void LiveMatchRoomImpl::screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) {
    if (screen == FrontendScreen::GameLoading && in_score_list(pixels) &&
        scroll_loading_scores(-steps))
        services_.input.play_menu_sound(2);
}

bool LiveMatchRoomImpl::screen_input(FrontendScreen screen, ui::InputEvent) {
    // Any menu input on a match's loading screen is the player's own tab
    // choice; Back is the shell's step back.
    if (screen == FrontendScreen::GameLoading) mark_loading_tab_chosen();
    return false;
}

void LiveMatchRoomImpl::screen_text(FrontendScreen screen, std::string_view text) {
    if (screen != FrontendScreen::GameLoading || !services_.live_match.password_prompt_open) return;
    services_.live_match.password_prompt_typed = true;
    type_server_password(text);
}

// The server's password prompt has every key but Escape, and marks itself
// typed: Ctrl+V pastes, Enter sends the password, Backspace erases.
bool LiveMatchRoomImpl::screen_key_down_late(FrontendScreen screen,
                                             const platform::WindowEvent& event) {
    const std::uint32_t code = event.scancode;
    if (screen != FrontendScreen::GameLoading || !services_.live_match.password_prompt_open ||
        code == scancode::escape)
        return false;
    services_.live_match.password_prompt_typed = true;
    const bool first = !event.repeat;
    if (first && code == scancode::v && key_chord::held(event.modifiers, key_chord::ctrl) &&
        !key_chord::held(event.modifiers, key_chord::alt)) {
        type_server_password(services_.window.clipboard_text());
    } else if (first && key_chord::enter(code)) {
        submit_server_password();
    } else if (code == scancode::backspace) {
        erase_server_password_character();
    }
    return true;
}

}  // namespace quarrion::frontend
