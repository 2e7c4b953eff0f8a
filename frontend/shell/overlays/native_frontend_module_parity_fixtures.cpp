// The developer previews of the chat, a map vote and the end of a match: the
// overlays' models filled with fixed sample data through the operations a
// live match uses.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::load_parity_chat_fixture() {
    fill_parity_chat_fixture(chat);
}

void NativeFrontendModule::Impl::load_parity_vote_fixture() {
    votes.translator = [this](std::string_view key) { return localized_text(key); };
    fill_parity_vote_fixture(votes);
}

void NativeFrontendModule::Impl::load_parity_endgame_fixture(bool scoreboard,
                                                             network::Protocol168Roster& roster) {
    parity_scoreboard = scoreboard;
    // Set for the rest of the run: the tick leaves the results frozen.
    results_fixture = true;
    ParityEndgameFixture fixture = fill_parity_endgame_fixture(match_results, roster);
    map_name = fixture.map_name;
    parity_endgame = std::move(fixture);
    results_camera_index = 0;
    results_camera_timer = 0.0;
}

}  // namespace quarrion::frontend
