// The draw list of each screen: which presentation runs, with what, and the
// layout overrides and editor overlay on top.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "core/diagnostic.h"
#include "frontend/localization/english_text.h"
#include "frontend/match/loading_presentation.h"
#include "frontend/screens/create_match/create_match_presentation.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/screen_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"

namespace quarrion::frontend {

namespace {

using Clock = std::chrono::steady_clock;

// The START glow's half period and the splash's fade time.
constexpr double loading_blink_seconds = 5.0 / 12.0;
constexpr double loading_fade_seconds = 1.0;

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

ui::DrawList NativeFrontendModule::Impl::main_menu_draw_list(ui::PixelExtent extent) {
    return MainMenuPresentation::build(main_menu,
                                       {window_extent_of(extent), config.player_name, 1000});
}

ui::DrawList NativeFrontendModule::Impl::create_match_draw_list(const CreateMatchMenuModel& model,
                                                                ui::PixelExtent extent,
                                                                std::string_view status) {
    return CreateMatchPresentation().build(model.presentation(),
                                           {window_extent_of(extent), 1000, status});
}

ui::DrawList NativeFrontendModule::Impl::match_loading_draw_list(FrontendScreen screen,
                                                                 ui::PixelExtent extent) {
    const MatchLoadingSnapshot snapshot = live_room->view().match_loading.snapshot();
    // The frontend's clock times the START glow's blink and the splash's fade.
    const Clock::time_point now = frontend_clock();
    LoadingPresentationContext context;
    context.extent = extent;
    context.translate = [this](std::string_view key) { return localized_text(key); };

    if (!snapshot.ready) {
        loading_blink_active = false;
    } else {
        if (!loading_blink_active) loading_blink_start = now;
        loading_blink_active = true;
        const double elapsed = seconds_between(loading_blink_start, now);
        context.blink =
            elapsed > 0.0 && static_cast<long long>(elapsed / loading_blink_seconds) % 2 == 1;
    }

    if (screen == FrontendScreen::GameLoading && world_renderer.is_initialized()) {
        if (!same_map(loading_fade_world, map)) {
            loading_fade_world = map;
            loading_fade_start = now;
        }
        if (map) {
            const double left =
                1.0 - seconds_between(loading_fade_start, now) / loading_fade_seconds;
            context.opacity =
                static_cast<std::uint16_t>(std::lround(1000.0 * std::clamp(left, 0.0, 1.0)));
        }
    } else if (!same_map(loading_fade_world, nullptr)) {
        loading_fade_world.reset();
        loading_fade_start = now;
    }
    ui::DrawList list = build_match_loading_screen(snapshot, context);
    live_room->append_server_password_prompt(list);
    return list;
}

ui::DrawList NativeFrontendModule::Impl::build_screen_draw_list_base(FrontendScreen screen,
                                                                     ui::PixelExtent extent) {
    // A presentation refuses only a context the frontend never builds (an
    // empty window); the screen then draws nothing that frame.
    try {
        if (ScreenRoom* owner = screen_owner(screen))
            return owner->screen_draw_list(screen, extent);
        switch (screen) {
            case FrontendScreen::StartupLoading:
            case FrontendScreen::GameLoading:
                return match_loading_draw_list(screen, extent);
            case FrontendScreen::ParityDebug:
                return parity_debug_draw_list(extent);
            default:
                // The main menu stands in for every screen still to come.
                return main_menu_draw_list(extent);
        }
    } catch (const std::exception& e) {
        core::diagnostic(
            "ui", std::string(layout_screen_name(screen)) + " could not be presented: " + e.what());
        return {};
    }
}

void NativeFrontendModule::Impl::show_screen_notice(FrontendScreen screen, std::string text) {
    core::diagnostic("ui", std::string(layout_screen_name(screen)) + ": " + text);
    screen_notice = {screen, std::move(text)};
}

void NativeFrontendModule::Impl::append_screen_notice(FrontendScreen screen,
                                                      ui::DrawList& list) const {
    std::string_view said;
    if (screen_notice.screen == screen) said = screen_notice.text;
    // The main menu is where the player meets what the settings' load at
    // start could not use, until the settings are saved.
    if (said.empty() && screen == FrontendScreen::MainMenu)
        said = settings_room->view().load_notice;
    menu_draw::append_notice(list, said);
}

ui::DrawList NativeFrontendModule::Impl::build_screen_draw_list(FrontendScreen screen,
                                                                ui::PixelExtent extent) {
    ui::DrawList list = build_screen_draw_list_base(screen, extent);
    append_screen_notice(screen, list);
    steam_room->append_pending_join_notice(screen, list);
    const std::string_view layout = layout_screen_name(screen);
    layout_store.apply(layout, list);
    if (layout_editor.active() &&
        navigation.active().value_or(FrontendScreen::MainMenu) == screen) {
        layout_editor.observe(std::string(layout), list);
        layout_editor.decorate(list);
    }
    return list;
}

}  // namespace quarrion::frontend
