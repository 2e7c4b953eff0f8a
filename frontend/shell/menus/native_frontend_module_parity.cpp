// The developer parity browser on the running client: opened past the
// developer gate, its intents carried out, its native rows opened through the
// same actions as their own menus.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

// A blocked client gets the message and keeps its current screen. Otherwise the pointer capture
// and the browser's old hover are dropped before the push, so nothing from the previous screen or
// visit carries over.
void NativeFrontendModule::Impl::open_parity_browser() {
    if (developer_tools_blocked()) {
        show_developer_tools_message();
        return;
    }
    cancel_pointer_capture();
    parity_debug_menu.pointer_move(std::nullopt);
    if (navigation.push(FrontendScreen::ParityDebug)) play_menu_sound(confirm_sound);
}

// Only open_native leaves the switch and goes on to the entry id; the other kinds return inside
// it. Closing sounds only when a screen was really popped.
void NativeFrontendModule::Impl::dispatch_parity_intent(std::optional<ParityDebugIntent> intent) {
    if (!intent) return;
    switch (intent->kind) {
        case ParityDebugIntentKind::close:
            if (navigation.pop()) play_menu_sound(back_sound);
            return;
        case ParityDebugIntentKind::hitboxes_toggled:
            // The intent reports a toggle, so only the sound is played here.
            play_menu_sound(2);
            return;
        case ParityDebugIntentKind::open_native:
            break;
    }
    const std::string& id = intent->entry_id;
    if (id == "join_match") {
        activate(MainMenuAction::join_match);
    } else if (id == "server_browser") {
        open_join_route(JoinMatchRoute::server_browser);
    } else if (id == "public_match") {
        open_join_route(JoinMatchRoute::public_match);
    } else if (id == "player_profile") {
        activate(MainMenuAction::player_profile);
    } else if (id == "leaderboard") {
        activate(MainMenuAction::leaderboard);
    } else if (id == "settings") {
        activate(MainMenuAction::settings);
    } else if (id == "ugc_select") {
        activate(MainMenuAction::ugc);
    } else {
        // An id that is not listed above opens nothing and is named in the message.
        status_message = "the native counterpart of " + id + " opens only from its own menu";
    }
}

ui::DrawList NativeFrontendModule::Impl::parity_debug_draw_list(ui::PixelExtent extent) {
    // Negative sizes are raised to 0 before the unsigned cast, where -1 would otherwise become
    // 4294967295.
    return ParityDebugPresentation::build(parity_debug_menu,
                                          {{static_cast<std::uint32_t>(std::max(extent.width, 0)),
                                            static_cast<std::uint32_t>(std::max(extent.height, 0))},
                                           1000});
}

}  // namespace quarrion::frontend
