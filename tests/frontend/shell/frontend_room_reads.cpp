// The rooms' state the frontend tests wait on, read here alone: the tests'
// shared headers (frontend_shell_fixture.h, frontend_driver.h) declare these
// reads and leave the rooms' headers out.
#include <cstdint>

#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/limits.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"

namespace quarrion::frontend::shell_fixture {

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

bool connection_backed_up(const NativeFrontendModule::Impl& impl) {
    const network::LiveProtocol168Connection* connection = impl.live_room->view().connection;
    if (!connection) return false;
    const network::LiveProtocol168Status status = connection->status();
    return status.state == network::LiveProtocol168State::live &&
           status.outbound_queued > network::protocol168_limits::max_outbound_packets / 2;
}

bool binding_matches(const NativeFrontendModule::Impl& impl, settings::ControlAction action,
                     std::uint32_t code) {
    return impl.input_room->binding_matches(action, code);
}

bool join_live_team(NativeFrontendModule::Impl& impl, ChangeTeamAction team) {
    const auto settle = [&] {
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
    return impl.live_room->view().initial_player_submitted;
}

}  // namespace quarrion::frontend::shell_fixture
