// The kick vote menu over the game view: its roster with the players on no
// team, opening it, keeping it fresh while it is drawn, and sending its
// request.
#include "audio/openal_frontend_audio.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/live_protocol168_connection.h"
#include "network/protocol168/roster.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {
constexpr std::uint8_t tutorial_game_mode = 10;
constexpr std::string_view kick_queue_failed = "failed to queue InitiateKickMessage(48)";
}  // namespace

ChangeTeamServerState NativeFrontendModule::Impl::kick_vote_roster_state(
    LiveTeamRosterSources sources) const {
    ChangeTeamServerState state = team_roster_state(sources, false);
    state.spectators = roster_spectators(sources);
    return state;
}

void NativeFrontendModule::Impl::open_kick_vote_select(LiveTeamRosterSources sources,
                                                       std::uint8_t game_mode) {
    if (!connection || !sources.local_player_id || !sources.roster ||
        !sources.roster->player(*sources.local_player_id) || game_mode == tutorial_game_mode)
        return;
    kick_vote_menu.open(kick_vote_roster_state(sources));
    kick_vote_clock = std::chrono::steady_clock::now();
    if (world) world->clear_input();
    if (audio_ready && audio) audio->play_menu_confirm();
}

void NativeFrontendModule::Impl::step_kick_vote_menu(bool live_game_hud,
                                                     LiveTeamRosterSources sources) {
    if (!kick_vote_menu.visible) return;
    if (!live_game_hud) {
        kick_vote_menu.close();
        return;
    }
    kick_vote_menu.set_roster(kick_vote_roster_state(sources));
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> elapsed = now - kick_vote_clock;
    kick_vote_clock = now;
    kick_vote_menu.tick(elapsed.count());
}

void NativeFrontendModule::Impl::send_kick_vote_request(
    const KickVoteRequest& request, std::optional<std::uint8_t> live_player_id) {
    if (!connection || !live_player_id) return;
    const auto bytes = encode_initiate_kick(*live_player_id, request.player_id, request.reason);
    if (!live_packet_sink()(bytes)) {
        last_error = std::string(kick_queue_failed);
        return;
    }
    if (audio_ready && audio) audio->play_menu_confirm();
    kick_vote_menu.close();
}

}  // namespace quarrion::frontend
