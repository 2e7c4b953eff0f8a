// The kick vote menu over the game view: its roster with the players on no
// team, opening it, keeping it fresh while it is drawn, the pointer release
// and sending its request.
#include "audio/openal_frontend_audio.h"
#include "frontend/match/live_match_state.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/overlays/overlays_room_impl.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/packets/roster.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {
// Compared with `state_info.mode_fields[1]`; a match whose field holds 10 cannot open the kick
// vote menu.
constexpr std::uint8_t tutorial_game_mode = 10;
constexpr std::string_view kick_queue_failed = "failed to queue InitiateKickMessage(48)";
}  // namespace

ChangeTeamServerState OverlaysRoomImpl::kick_vote_roster_state() const {
    const LiveTeamRosterSources sources = live_team_roster_sources();
    ChangeTeamServerState state = build_team_roster_state(sources, false);
    // Filled in separately from the same sources as the team rows, so both parts of the roster
    // describe one state of the match.
    state.spectators = roster_spectators(sources);
    return state;
}

void OverlaysRoomImpl::open_kick_vote_select() {
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    // Each of these must hold before the menu opens; otherwise the call does nothing. `!local` is
    // tested before `*local` is read for the roster lookup.
    if (!services_.live->live_match_running() || !services_.live->has_connection() || !local ||
        !services_.live_match.roster.player(*local) ||
        services_.live_match.state_info.mode_fields[1] == tutorial_game_mode)
        return;
    kick_vote_menu.open(kick_vote_roster_state());
    // The menu's clock starts again with the opening.
    kick_vote_drawn_at = std::chrono::steady_clock::now();
    // There is no client world between matches, so the pointer is tested first.
    if (services_.client_world) services_.client_world->clear_input();
    services_.input.cancel_pointer_capture();
    if (services_.audio_ready && services_.audio) services_.audio->play_menu_confirm();
}

void OverlaysRoomImpl::refresh_kick_vote_roster() {
    kick_vote_menu.set_roster(kick_vote_roster_state());
}

void OverlaysRoomImpl::step_kick_vote_menu(bool live_game_hud) {
    const auto now = std::chrono::steady_clock::now();
    // The last drawing's time is read before it is overwritten, and the stamp moves on even while
    // the menu is hidden. Drawings at 10.000 s and 10.016 s thus tick the menu by 0.016 s.
    const std::optional<std::chrono::steady_clock::time_point> previous = kick_vote_drawn_at;
    kick_vote_drawn_at = now;
    if (!kick_vote_menu.visible) return;
    if (!live_game_hud) {
        kick_vote_menu.close();
        return;
    }
    // The rows are replaced before the tick, so the menu advances on the current roster.
    refresh_kick_vote_roster();
    if (previous) kick_vote_menu.tick(std::chrono::duration<double>(now - *previous).count());
}

void OverlaysRoomImpl::release_kick_vote(std::optional<ui::Point> pixels) {
    // The release can change the model, so the reason and the list's state are copied first; the
    // sound below plays only if either differs afterwards.
    const KickVoteReason reason = kick_vote_menu.reason;
    const bool list_open = kick_vote_menu.reason_list_open;
    const std::optional<KickVoteRequest> request = kick_vote_menu.pointer_release(pixels);
    if (request) send_kick_vote_request(*request);
    if (kick_vote_menu.reason != reason || kick_vote_menu.reason_list_open != list_open)
        services_.input.play_menu_sound(2);
}

void OverlaysRoomImpl::send_kick_vote_request(const KickVoteRequest& request) {
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    if (!services_.live->has_connection() || !local) return;
    const auto bytes = encode_initiate_kick(*local, request.player_id, request.reason);
    // False means the packet was not queued. The menu then stays open with the error recorded, so
    // the player can try again.
    if (!live_packet_sink()(bytes)) {
        services_.last_error = std::string(kick_queue_failed);
        return;
    }
    if (services_.audio_ready && services_.audio) services_.audio->play_menu_confirm();
    // Reached once the packet is queued, without waiting for the server's answer.
    kick_vote_menu.close();
}

bool OverlaysRoomImpl::kick_vote_menu_open() const {
    return kick_vote_menu.visible;
}

const KickVoteMenuModel& OverlaysRoomImpl::kick_vote_model() const {
    return kick_vote_menu;
}

void OverlaysRoomImpl::kick_vote_pointer_press(std::optional<ui::Point> pixels) {
    // A press sends nothing; a request can only come out of the release.
    kick_vote_menu.pointer_press(pixels);
}

void OverlaysRoomImpl::kick_vote_pointer_move(std::optional<ui::Point> pixels) {
    kick_vote_menu.pointer_move(pixels);
}

void OverlaysRoomImpl::close_kick_vote_menu() {
    kick_vote_menu.close();
}

void OverlaysRoomImpl::notify_kick_vote_message(std::string_view key) {
    kick_vote_menu.notify_localised_message(key);
}

}  // namespace quarrion::frontend
