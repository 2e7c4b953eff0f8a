// The draw list of each screen: which presentation runs, with what, and the
// layout overrides and editor overlay on top.
#include <exception>

#include "core/diagnostic.h"
#include "frontend/localization/english_text.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/screen_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/steam/steam_room.h"

namespace quarrion::frontend {

ui::DrawList NativeFrontendModule::Impl::build_screen_draw_list_base(FrontendScreen screen,
                                                                     ui::PixelExtent extent) const {
    // A presentation refuses only a context the frontend never builds (an
    // empty window); the screen then draws nothing that frame.
    try {
        // Every screen has its room; nothing is drawn for a number outside them.
        if (const ScreenRoom* owner = screen_owner(screen))
            return owner->screen_draw_list(screen, extent);
        return {};
    } catch (const std::exception& e) {
        core::diagnostic(
            "ui", std::string(layout_screen_name(screen)) + " could not be presented: " + e.what());
        return {};
    }
}

void NativeFrontendModule::Impl::show_screen_notice(FrontendScreen screen, std::string text) {
    // A notice taken back is not news for the log.
    if (!text.empty())
        core::diagnostic("ui", std::string(layout_screen_name(screen)) + ": " + text);
    screen_notice = {screen, std::move(text)};
}

void NativeFrontendModule::Impl::say_on_active_screen(std::string text) {
    const FrontendScreen screen = navigation.active().value_or(FrontendScreen::MainMenu);
    if (ScreenRoom* owner = screen_owner(screen); owner && owner->say_on_screen(screen, text))
        return;
    // Nothing said clears what the screen said last; a banner runs out.
    if (text.empty()) {
        if (screen_notice.screen == screen) screen_notice.text.clear();
        return;
    }
    // In a match the HUD is what the player looks at, whichever of the
    // match's overlays is on top of it for the moment; a menu the player
    // left the match for says it itself, though the world goes only after.
    const bool on_hud =
        screen == FrontendScreen::GameHud ||
        (world && (is_in_match_screen(screen) || screen == FrontendScreen::PauseMenu));
    const GameHudModel& hud = hud_room->view();
    // A sentence said again while it shows is not news.
    if (on_hud ? hud.big_message == text && hud.big_message_remaining > 0.0
               : screen_notice.screen == screen && screen_notice.text == text)
        return;
    // Logged as the sentence alone, the way the walks and a reader of the
    // log look for what the client said.
    core::diagnostic("ui", text);
    if (on_hud)
        hud_room->show_banner(std::move(text), false, failure_notice_seconds);
    else
        screen_notice = {screen, std::move(text)};
}

void NativeFrontendModule::Impl::append_screen_notice(FrontendScreen screen,
                                                      ui::DrawList& list) const {
    std::string_view said;
    if (screen_notice.screen == screen) said = screen_notice.text;
    // The main menu is where the player meets what the start could not
    // read, and what the settings' load could not use until the settings
    // are saved.
    if (said.empty() && screen == FrontendScreen::MainMenu) said = start_notice();
    if (said.empty() && screen == FrontendScreen::MainMenu)
        said = settings_room->view().load_notice;
    if (said.empty() && screen == FrontendScreen::MainMenu) said = cue_room->view().sound_off;
    menu_draw::append_notice(list, said);
}

ui::DrawList NativeFrontendModule::Impl::build_screen_draw_list(FrontendScreen screen,
                                                                ui::PixelExtent extent,
                                                                UiLayoutEditor* observer) const {
    ui::DrawList list = build_screen_draw_list_base(screen, extent);
    append_screen_notice(screen, list);
    steam_room->append_pending_join_notice(screen, list);
    const std::string_view layout = layout_screen_name(screen);
    layout_store.apply(layout, list);
    if (layout_editor.active() &&
        navigation.active().value_or(FrontendScreen::MainMenu) == screen) {
        if (observer) observer->observe(std::string(layout), list);
        layout_editor.decorate(list);
    }
    return list;
}

}  // namespace quarrion::frontend
