#pragma once
// The way into a live match the match benchmarks share, once its map has
// loaded behind the loading screen: START, then the first team and its first
// class, as a player takes them.
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/world/world_room.h"

namespace quarrion::bench {

// The match's map is in and its loading screen offers START.
inline bool match_map_loaded(const frontend::NativeFrontendModule::Impl& impl) {
    return impl.live_match.world_map_waiting &&
           impl.live_room->view().match_loading.snapshot().ready;
}

// The screens' slides are run out between the steps; false when START is
// refused. The spawn itself comes with the server's answer on later ticks.
inline bool choose_first_team_and_class(frontend::NativeFrontendModule::Impl& impl) {
    const auto settle = [&] {
        for (int i = 0; i < 600 && impl.navigation.shell().transitioning(); ++i)
            impl.navigation.tick();
    };
    if (!impl.world_room->choose_live_team_and_class()) return false;
    settle();
    if (impl.navigation.active() == frontend::FrontendScreen::ChangeTeam)
        impl.overlays_room->consume_change_team_action(frontend::ChangeTeamAction::Team1);
    settle();
    if (impl.navigation.active() == frontend::FrontendScreen::ClassSelection)
        impl.overlays_room->handle_class_selection_action(frontend::ClassSelectionAction::Select);
    settle();
    return true;
}

}  // namespace quarrion::bench
