// The team view of a live match that the team menus, the scoreboard, the kick
// vote and the results read.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

ChangeTeamServerState NativeFrontendModule::Impl::team_roster_state(LiveTeamRosterSources sources,
                                                                    bool without_local_team) const {
    sources.localized_text = [this](std::string_view key) { return localized_text(key); };
    return build_team_roster_state(sources, without_local_team);
}

}  // namespace quarrion::frontend
