// Stands in for the live match's view until the match connection keeps the
// roster: the live flag and the local player's id as the world glue knows
// them, and no roster.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

LiveMatchView NativeFrontendModule::Impl::live_audio_view() const {
    LiveMatchView view;
    view.players.live_match = live_match_running();
    view.players.local_player = local_player_id();
    return view;
}

}  // namespace quarrion::frontend
