// The developer previews of the chat, a map vote and the end of a match: the
// overlays' models filled with fixed sample data through the operations a
// live match uses.
#include "frontend/match/live_match_state.h"
#include "frontend/shell/overlays/overlays_room_impl.h"
#include "frontend/shell/world/world_room.h"
#include "frontend/ui_text/frontend_text.h"

namespace quarrion::frontend {

void OverlaysRoomImpl::load_parity_chat_fixture() {
    fill_parity_chat_fixture(chat);
}

void OverlaysRoomImpl::load_parity_vote_fixture() {
    votes.translator = [this](std::string_view key) { return services_.text.localized(key); };
    fill_parity_vote_fixture(votes);
}

void OverlaysRoomImpl::load_parity_endgame_fixture(bool scoreboard) {
    parity_scoreboard = scoreboard;
    // Set for the rest of the run: the tick leaves the results frozen.
    results_fixture = true;
    ParityEndgameFixture fixture =
        fill_parity_endgame_fixture(match_results, services_.live_match.roster);
    services_.world.set_map_name(fixture.map_name);
    // The live match's team view shows the fixture's teams and scores.
    LiveMatchState& live = services_.live_match;
    live.state_info.team_names = fixture.team_names;
    live.state_info.team_colors = fixture.team_colors;
    live.state_info.mode_fields[1] = fixture.game_mode;
    live.state_info.screenshot_points = fixture.camera_positions;
    live.state_info.screenshot_rotations = fixture.camera_orientations;
    live.team_scores = fixture.team_scores;
    live.player_scores = fixture.player_scores;
    live.player_score_known = fixture.player_score_known;
    parity_endgame = std::move(fixture);
    results_camera_index = 0;
    results_camera_timer = 0.0;
}

}  // namespace quarrion::frontend
