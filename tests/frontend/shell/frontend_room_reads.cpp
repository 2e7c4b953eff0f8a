// The rooms' state the frontend tests wait on, read here alone: the tests'
// shared headers (frontend_shell_fixture.h, frontend_driver.h) declare these
// reads and leave the rooms' headers out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/screens/match_menus/change_team_menu_model.h"
#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/limits.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"

namespace quarrion::frontend::shell_fixture {

// False has two meanings: no world bootstrap exists, or its phase has reached ready. The progress
// is read only once a bootstrap is there, and the comparison relies on the phases' order, so a
// phase past ready counts as done too.
bool world_still_meshing(const NativeFrontendModule::Impl& impl) {
    return impl.world_room->has_world_bootstrap() &&
           impl.world_room->world_bootstrap_progress().phase < world::bootstrap_phase::ready;
}

bool identity_ready(const NativeFrontendModule::Impl& impl) {
    return impl.identity_room->account_ready();
}

bool live_map_loaded(const NativeFrontendModule::Impl& impl) {
    return impl.live_room->view().match_loading.snapshot().ready;
}

bool live_match_running(const NativeFrontendModule::Impl& impl) {
    return impl.live_room->live_match_running();
}

// Without a connection, or in any state but live, the answer is false, so a caller waiting for the
// queue to drain stops waiting when the connection drops.
bool connection_backed_up(const NativeFrontendModule::Impl& impl) {
    const network::LiveProtocol168Connection* connection = impl.live_room->view().connection;
    if (!connection) return false;
    // One status serves both checks, so the state and the queue length belong to the same reading.
    // Exactly half the limit does not yet count as backed up.
    const network::LiveProtocol168Status status = connection->status();
    return status.state == network::LiveProtocol168State::live &&
           status.outbound_queued > network::protocol168_limits::max_outbound_packets / 2;
}

bool binding_matches(const NativeFrontendModule::Impl& impl, settings::ControlAction action,
                     std::uint32_t code) {
    return impl.input_room->binding_matches(action, code);
}

// Hands the actions straight to the overlays room, with no window events and no frontend ticks;
// click_live_team takes the same path through the port.
bool join_live_team(NativeFrontendModule::Impl& impl, ChangeTeamAction team) {
    const auto settle = [&] {
        // Only the navigation advances here, by at most 600 ticks. Running out is not reported:
        // the screen checks that follow decide whether to go on.
        for (int i = 0; i < 600 && impl.navigation.shell().transitioning(); ++i)
            impl.navigation.tick();
    };
    settle();
    if (impl.navigation.active() != FrontendScreen::ChangeTeam) return false;
    impl.overlays_room->consume_change_team_action(team);
    settle();
    if (impl.navigation.active() == FrontendScreen::ClassSelection)
        impl.overlays_room->handle_class_selection_action(ClassSelectionAction::Select);
    settle();
    // True says the join was submitted, not that the server answered it.
    return impl.live_room->view().initial_player_submitted;
}

std::string said_to_player(const NativeFrontendModule::Impl& impl) {
    const GameHudModel& hud = impl.hud_room->view();
    // Either sign is enough: a world may exist while another screen is on top, and the HUD may be
    // active without a world.
    const bool in_match = impl.world || impl.navigation.active() == FrontendScreen::GameHud;
    if (!in_match) return drawn_notice(impl);
    // A sentence said while another shows waits its turn on the banner.
    if (!hud.message_queue.empty()) return hud.message_queue.back().text;
    // The banner's text counts only while its time runs; after that the notice line answers, even
    // over a match.
    if (hud.big_message_remaining > 0.0) return hud.big_message;
    return drawn_notice(impl);
}

bool click_live_team(ScriptedPort& port, const NativeFrontendModule::Impl& impl,
                     const TickFunction& tick, ChangeTeamAction team) {
    const auto click = [&](const ui::Rect& bounds) {
        const std::optional<WindowPoint> at = window_centre(
            impl, {static_cast<float>(bounds.x), static_cast<float>(bounds.y),
                   static_cast<float>(bounds.width), static_cast<float>(bounds.height)});
        // Settling after the click lets the next check of the active screen see where the click
        // led.
        return at && click_window(port, tick, *at) && settle_screens(impl, tick);
    };
    if (!settle_screens(impl, tick) || impl.navigation.active() != FrontendScreen::ChangeTeam)
        return false;
    // The button's bounds depend on this flag, so it is read after the screens settle and just
    // before the click.
    const bool joining = impl.overlays_room->change_team_model().state.joining;
    if (!click(ChangeTeamMenuModel::bounds(team, joining))) return false;
    if (impl.navigation.active() == FrontendScreen::ClassSelection &&
        !click(ClassSelectionMenuModel::select_bounds))
        return false;
    return impl.live_room->view().initial_player_submitted;
}

std::optional<render::UiTextureInfo> sprite_texture(const NativeFrontendModule::Impl& impl,
                                                    std::string_view asset,
                                                    render::TextureFilter filter) {
    // The filter plays no part for a cosmetic; any other sprite is found only under the key made
    // from both its asset and filter.
    if (asset.starts_with(cosmetic_path_prefix))
        return impl.inventory_room->cosmetic_icon_texture(asset);
    return impl.sprites.find(texture_key(asset, filter));
}

}  // namespace quarrion::frontend::shell_fixture
