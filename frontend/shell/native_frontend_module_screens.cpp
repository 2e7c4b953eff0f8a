// The draw list of each screen: which presentation runs, with what, and the
// layout overrides and editor overlay on top.
#include <chrono>
#include <exception>

#include "core/diagnostic.h"
#include "frontend/screens/match_menus/class_selection_presentation.h"
#include "frontend/screens/match_menus/team_presentations.h"
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

namespace {

platform::WindowExtent window_extent_of(ui::PixelExtent extent) {
    return {static_cast<std::uint32_t>(std::max(extent.width, 0)),
            static_cast<std::uint32_t>(std::max(extent.height, 0))};
}

}  // namespace

ui::DrawList NativeFrontendModule::Impl::main_menu_draw_list(ui::PixelExtent extent) {
    return MainMenuPresentation::build(main_menu,
                                       {window_extent_of(extent), config.player_name, 1000});
}

ui::DrawList NativeFrontendModule::Impl::identity_draw_list(ui::PixelExtent extent) {
    return IdentityPresentation::build(identity_menu, {window_extent_of(extent), 1000});
}

ui::DrawList NativeFrontendModule::Impl::build_screen_draw_list_base(FrontendScreen screen,
                                                                     ui::PixelExtent extent) {
    // A presentation refuses only a context the frontend never builds (an
    // empty window); the screen then draws nothing that frame.
    try {
        switch (screen) {
            case FrontendScreen::Identity:
                return identity_draw_list(extent);
            case FrontendScreen::Settings:
                return settings_draw_list(window_extent_of(extent));
            case FrontendScreen::ResolutionConfirmation:
                return resolution_confirmation_draw_list(window_extent_of(extent));
            case FrontendScreen::ClassSelection:
                if (class_selection_ugc_loadout) return {};
                return ClassSelectionPresentation().build(
                    class_selection_menu, extent,
                    selection_flow.opened_from_world || selection_flow.return_to_change_team,
                    class_selection_icons(), std::chrono::steady_clock::now());
            case FrontendScreen::ChangeTeam:
                return ChangeTeamPresentation(
                           [this](std::string_view key) { return localized_text(key); })
                    .build(change_team_menu, extent);
            case FrontendScreen::GameHud:
                return tutorial_world_draw_list();
            case FrontendScreen::FriendsLobby:
            case FrontendScreen::ParityDebug:
            case FrontendScreen::GameplayDebug:
                return {};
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

ui::DrawList NativeFrontendModule::Impl::build_screen_draw_list(FrontendScreen screen,
                                                                ui::PixelExtent extent) {
    ui::DrawList list = build_screen_draw_list_base(screen, extent);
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
