#pragma once
// The settings screen of a frontend the shell's fixture started: opened as
// the menus open it, driven by its keys and pointer, read back from its menu
// and from what its frame draws.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include "frontend/settings/settings_presentation.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/settings/settings_room.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"

namespace quarrion::frontend::shell_fixture {

// The settings screen opened as the main menu's SETTINGS opens it, or the
// pause menu's over the main menu: on the committed settings and the first
// tab, once the slides have ended.
inline void open_settings_screen(NativeFrontendModule::Impl& impl, SettingsMenuContext context) {
    const auto slides_end = [&] {
        for (int i = 0; i < 600 && !impl.navigation.shell().accepts_input(); ++i)
            impl.navigation.tick();
        for (int i = 0; i < 600 && impl.navigation.shell().transitioning(); ++i)
            impl.navigation.tick();
    };
    slides_end();
    if (impl.navigation.active() != FrontendScreen::MainMenu)
        EXPECT_TRUE(impl.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back));
    slides_end();
    if (context == SettingsMenuContext::pause_menu) {
        EXPECT_TRUE(impl.navigation.push_instant(FrontendScreen::PauseMenu));
        EXPECT_TRUE(impl.settings_room->open_settings_from_pause());
    } else {
        impl.settings_room->open_settings_from_main_menu();
    }
    slides_end();
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::Settings);
}

// The settings screen's message line as its frame draws it: the hint while
// nothing is to be said, else the message.
inline std::string settings_message_line(NativeFrontendModule::Impl& impl) {
    const ui::DrawList list = impl.build_screen_draw_list(FrontendScreen::Settings, {800, 600});
    const ui::DrawRect box = settings_classic_layout(false).message_box;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command);
            text && text->rect.y >= box.y && text->rect.y < box.y + box.height &&
            text->rect.x >= box.x && text->rect.x < box.x + box.width)
            return text->text;
    return {};
}

// A started frontend with its own settings file and the settings screen's
// driving.
struct SettingsScreenRun : SettingsRun {
    using SettingsRun::SettingsRun;

    // Started, with the settings screen opened from the main menu.
    NativeFrontendModule::Impl& start_on_settings() {
        start();
        return open_settings();
    }
    // The settings screen opened as open_settings_screen opens it.
    NativeFrontendModule::Impl& open_settings(
        SettingsMenuContext context = SettingsMenuContext::main_menu) {
        NativeFrontendModule::Impl& impl = *started;
        open_settings_screen(impl, context);
        return impl;
    }
    const SettingsMenuModel& menu() const { return *started->settings_room->view().menu; }
    // A key of the settings screen, as the input routing hands it over.
    void settings_key(ui::InputEventKind kind) {
        started->settings_room->handle_settings_input({kind, ui::InputPhase::Press});
    }
    // The focus moved down the screen to `target`; false when the screen
    // offers no such target.
    bool focus_on(SettingsMenuTarget target) {
        for (int i = 0; i < 256; ++i) {
            const std::optional<SettingsMenuTarget> focused = menu().focused();
            if (focused && focused->kind == target.kind && focused->tab == target.tab &&
                (target.kind != SettingsMenuTargetKind::row || focused->row == target.row))
                return true;
            settings_key(ui::InputEventKind::Down);
        }
        return false;
    }
    // The row stepped by the left (-1) or right (+1) key; false when the
    // shown tab has no such row.
    bool step_row(SettingsRowId row, int direction) {
        if (!focus_on(SettingsMenuTarget::of_row(row))) return false;
        settings_key(direction < 0 ? ui::InputEventKind::Left : ui::InputEventKind::Right);
        return true;
    }
    // The tab shown, as its tab label selects it.
    void show_tab(settings::SettingsTab tab) {
        started->settings_room->select_shown_settings_tab(tab);
        EXPECT_EQ(menu().active_tab(), tab);
    }
    // A left click on one of the screen's buttons (DEFAULTS, CANCEL, DONE),
    // in canvas pixels.
    void use_button(SettingsMenuTargetKind button) {
        const ui::Rect r = settings_button_bounds(button, menu().environment().context);
        const ui::Point centre{r.x + r.width / 2, r.y + r.height / 2};
        SettingsRoom& room = *started->settings_room;
        room.press_settings_pointer(centre);
        room.release_settings_pointer(centre);
    }
    // The display offers 1024 x 768 beside the window's 800 x 600; on the
    // settings screen the player steps the graphics tab's resolution to it
    // and presses DONE, which waits for the player's confirmation. The
    // settings DONE committed.
    settings::ClientSettings commit_new_resolution() {
        NativeFrontendModule::Impl& impl = *started;
        port.modes = {{800, 600, 0}, {1024, 768, 0}};
        open_settings();
        show_tab(settings::SettingsTab::graphics);
        const settings::Resolution wanted{1024, 768};
        for (std::size_t step = 0;
             step < port.modes.size() && !(menu().session().draft().graphics.resolution == wanted);
             ++step)
            EXPECT_TRUE(step_row(SettingsRowId::resolution, 1));
        EXPECT_EQ(menu().session().draft().graphics.resolution, wanted);
        const settings::ClientSettings committed = menu().session().draft();
        use_button(SettingsMenuTargetKind::done);
        EXPECT_EQ(impl.navigation.active(), FrontendScreen::ResolutionConfirmation)
            << "DONE commits the stepped resolution";
        EXPECT_EQ(impl.settings.committed(), committed);
        return committed;
    }
};

}  // namespace quarrion::frontend::shell_fixture
