// The HUD's steps of the frontend tick and the HUD operations of a match: the
// models' timers, the results camera, the HUD's sounds, the minimap state,
// kill announcements, help texts, the death hint and the selection screens
// opened during play.
#include <algorithm>

#include "audio/openal_frontend_audio.h"
#include "frontend/hud/minimap_hud_builder.h"
#include "frontend/hud/retail_hud_rules.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/match/live_match_state.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/overlays/overlays_room_impl.h"
#include "frontend/shell/settings/settings_key_names.h"
#include "frontend/shell/world/world_room.h"
#include "frontend/ui_text/frontend_text.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "world/gameplay/class_catalog.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {
// Advances the HUD of a match and turns match events into banners, sounds, help panels and
// results. tick_hud_overlays moves the timers of the HUD, minimap zones, chat, votes and results,
// while sync_minimap_hud_state gathers a new set of minimap inputs at each call. The results model
// collects scores, statistics, rank-ups and texts until it is shown, and its camera is an index
// and a timer that the tick advances. Help for map editing remembers the current tool and the
// hints already given, so a text is not loaded again on each tick.
constexpr double results_camera_seconds = 5.0;
constexpr double kill_message_seconds = 4.0;
constexpr std::uint8_t no_respawn = 255;
constexpr double death_hint_margin_seconds = 2.0;
// First team, then second. Used while no match is live, and as the local player's minimap colour
// until a roster entry gives another.
constexpr std::array<ui::ColorRgba8, 2> stock_team_colors{
    {{44, 117, 179, 255}, {92, 174, 74, 255}}};
constexpr ui::ColorRgba8 other_team_color{160, 160, 160, 255};

// The server's colour of a team while a match is live.
ui::ColorRgba8 team_color(const LiveMatchState& live, bool match_live, std::uint8_t team) {
    // Index 1 also comes out for teams that are neither of the two; the next line returns for
    // those before the index is used.
    const std::size_t index = team == first_team_id ? 0 : 1;
    if (team != first_team_id && team != second_team_id) return other_team_color;
    if (!match_live) return stock_team_colors[index];
    const auto& rgb = live.state_info.team_colors[index];
    return {rgb[0], rgb[1], rgb[2], 255};
}

}  // namespace

ui::PixelExtent OverlaysRoomImpl::world_label_viewport() const {
    return {static_cast<std::int32_t>(services_.window_extent.width),
            static_cast<std::int32_t>(services_.window_extent.height)};
}

// Expects the time since the last tick in seconds. A frozen results preview stops only the last
// part, the results and their camera; zones, chat and votes keep running.
void OverlaysRoomImpl::tick_hud_overlays(double period_seconds) {
    services_.hud.tick();
    auto& zones = services_.live_match.minimap_zones;
    for (auto it = zones.begin(); it != zones.end();) {
        it->second.animation.tick(period_seconds);
        // erase already returns the next zone, so the iterator is advanced only when nothing was
        // erased. Advancing in both cases would skip a zone, or step past the end after the last
        // one.
        if (it->second.animation.state == ObjectiveZoneAnimation::gone)
            it = zones.erase(it);
        else
            ++it;
    }
    chat.tick(period_seconds);
    votes.tick(period_seconds);
    if (results_fixture) return;
    match_results.tick(period_seconds);
    const network::Protocol168StateInfo& state = services_.live_match.state_info;
    // A camera needs both a point and a rotation, so the shorter list sets the count: three points
    // and two rotations give two cameras.
    const std::size_t points =
        std::min(state.screenshot_points.size(), state.screenshot_rotations.size());
    if (!match_results.visible || points == 0) return;
    results_camera_timer += period_seconds;
    // The timer restarts at zero and drops the excess: 4.99 seconds plus a tick of 0.02 gives
    // 5.01, so the camera moves on once and counts from 0 again. A long tick also moves it by one
    // only. With three cameras, index 2 is followed by 0.
    if (results_camera_timer > results_camera_seconds) {
        results_camera_timer = 0.0;
        results_camera_index = (results_camera_index + 1) % points;
    }
}

void OverlaysRoomImpl::play_hud_sounds() {
    // Taken before the audio check, so the HUD's pending sounds are collected even when none can
    // be played.
    const GameHudSounds sounds = services_.hud.take_sounds();
    if (!services_.audio_ready || !services_.audio) return;
    // The flags are independent, so one call can play several sounds, such as the old help going
    // and the new one appearing.
    if (sounds.help_replaced) services_.audio->play_tutorial_disappear();
    if (sounds.help_revealed) services_.audio->play_tutorial_appear();
    if (sounds.respawn_beep) services_.audio->play_respawn_countdown_beep(false);
    if (sounds.respawn_final_beep) services_.audio->play_respawn_countdown_beep(true);
}

void OverlaysRoomImpl::sync_minimap_hud_state() {
    const LiveMatchState& live = services_.live_match;
    MinimapHudInputs in;
    in.texture = services_.minimap_texture_key;
    in.world_present = services_.client_world != nullptr;
    in.overview_present = !services_.world.minimap_image().empty();
    in.live_match = services_.live->live_match_running();
    // Without a client world the position, facing and entities keep their initial values;
    // world_present tells the two cases apart.
    if (services_.client_world) {
        const world::PlayerMovementState& player = services_.client_world->player();
        in.position = player.position;
        in.facing_x = player.orientation.x;
        in.facing_y = player.orientation.y;
        in.crouched = player.crouched != 0;
        in.session_alive = services_.client_world->alive();
        in.entities = services_.client_world->entities();
    }
    in.server_minimap_shown = live.minimap_shown;
    in.all_players_shown = live.minimap_all_players;
    in.height_indicators = live.minimap_height_indicators;
    in.local_player_id = services_.live->local_player_id();
    in.roster = &live.roster;
    in.team_colors = {team_color(live, in.live_match, first_team_id),
                      team_color(live, in.live_match, second_team_id)};
    // A fallback for when there is no live match or the local player is not in the roster yet.
    // With an entry the team's own colour replaces it, which is grey for a player on neither team.
    in.local_team_color = stock_team_colors[0];
    if (in.live_match && services_.live->local_player_id())
        if (const auto* local = live.roster.player(*services_.live->local_player_id()))
            in.local_team_color = team_color(live, in.live_match, local->team);
    // The zones and billboards are stored in maps, while the minimap takes plain sequences. Both
    // vectors stay at function scope so that they are still alive when show_minimap reads the
    // inputs at the end.
    std::vector<MinimapZoneInput> zones;
    zones.reserve(live.minimap_zones.size());
    for (const auto& [key, entry] : live.minimap_zones)
        zones.push_back(minimap_zone_input(entry.zone));
    in.zones = zones;
    std::vector<network::MinimapBillboardPacket> billboards;
    billboards.reserve(live.minimap_billboards.size());
    for (const auto& [id, billboard] : live.minimap_billboards)
        billboards.push_back(billboard);
    in.billboards = billboards;
    in.ugc_mode = live.ugc_mode;
    in.ugc_editor = live.ugc_role != 0;
    in.team2_map_visible = live.state_info.team_flags[team_rule_flag::map_visibility][0];
    in.team3_map_visible = live.state_info.team_flags[team_rule_flag::map_visibility][1];
    services_.hud.show_minimap(in);
}

void OverlaysRoomImpl::announce_kill_action(const network::KillActionPacket& packet,
                                            const network::RemotePlayerReplica& victim,
                                            const network::RemotePlayerReplica* killer) {
    // The server counts the killer's kills since its last death; the death
    // camera reads the count back when this kill was the local player's.
    if (packet.killer_id < services_.live_match.kill_streaks.size())
        services_.live_match.kill_streaks[packet.killer_id] = packet.fifth_value;
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    // An announcement needs a local player and a killer known to the roster; the killer's name is
    // read below.
    if (!local || !killer) return;
    const auto localize = [this](std::string_view key) { return services_.text.localized(key); };
    // One kill can bring several announcements. Each gets its own banner for four seconds, and a
    // sound only if it names one.
    for (const KillAnnouncement& announcement :
         kill_announcements(packet, local, victim.name, &killer->name)) {
        services_.hud.show_banner(kill_announcement_text(announcement, localize), false,
                                  kill_message_seconds);
        if (!announcement.sound.empty() && services_.audio_ready && services_.audio)
            services_.audio->play_named_one_shot(announcement.sound, {}, 1.0f, true, 0.0f, 0.15f,
                                                 true, 1.0f, true);
    }
}

// Turns each key into its text and then fills the control placeholders with the current key names,
// so a changed key binding appears the next time a help is shown. The line on how to close the
// panel goes through the same steps.
void OverlaysRoomImpl::show_retail_help(std::span<const std::string_view> keys,
                                        double delay_seconds) {
    const settings::KeyTextLookup lookup = retail_string_lookup(services_.localization);
    const ControlKeyNames names = services_.key_names();
    std::vector<std::string> lines;
    lines.reserve(keys.size());
    for (const std::string_view key : keys)
        lines.push_back(resolve_control_placeholders(retail_help_string(key, lookup), names));
    services_.hud.show_help(
        std::move(lines),
        resolve_control_placeholders(retail_help_string("TOOL_HELP_PANEL_CLOSE", lookup), names),
        delay_seconds);
}

void OverlaysRoomImpl::show_retail_help(const std::vector<std::string>& keys,
                                        double delay_seconds) {
    // The views only borrow the caller's strings. That is enough, as the other overload builds its
    // own lines before it returns; the explicit span selects that overload.
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    show_retail_help(std::span<const std::string_view>(views), delay_seconds);
}

// Outside map editing this is a plain toggle. While editing, opening and closing also record
// whether the player has dismissed the help, which advance_ugc_help respects.
void OverlaysRoomImpl::toggle_tool_help(bool ugc_editing) {
    if (!ugc_editing) {
        services_.hud.toggle_help();
    } else if (!services_.hud.view().help_open) {
        ugc_help_dismissed = false;
        services_.hud.set_help_open(true);
    } else {
        // Dismissed: the tick loads the current tool's help again but keeps
        // the panel closed.
        services_.hud.set_help_open(false);
        ugc_hint_showing = false;
        ugc_help_dismissed = true;
        // Forgetting the tool gets advance_ugc_help past its check for an unchanged tool. It then
        // loads that tool's help in place of the hint and, as the help is dismissed, closes the
        // panel again.
        ugc_help_tool.remembered = false;
    }
}

// Shows the welcome once, then a hint on hovering once, and otherwise the help of the tool in hand
// whenever the tool or its prefab step changes.
void OverlaysRoomImpl::advance_ugc_help(double period_seconds) {
    if (!services_.live->live_match_running()) {
        // Leaving the match rearms both hints, so the next match that is edited shows them again.
        ugc_welcome_shown = false;
        ugc_hover_help_shown = false;
        ugc_hover_seconds = 0.0;
        return;
    }
    // Behind another screen, or without an editing role, nothing advances: the hover time and the
    // remembered tool stay as they were.
    if (services_.live_match.ugc_role == 0 || !services_.client_world ||
        services_.navigation.active() != FrontendScreen::GameHud)
        return;
    // A help shown once stays until the player closes it; the tools' help
    // waits behind it.
    const auto show_once = [this](std::string_view key) {
        const std::string_view keys[] = {key};
        show_retail_help(std::span<const std::string_view>(keys), 0.0);
        ugc_hint_showing = true;
        ugc_help_dismissed = false;
    };
    if (!ugc_welcome_shown) {
        // There is no return after the welcome, so the same tick goes on to note the current tool;
        // the hint flag keeps its help from replacing the welcome.
        ugc_welcome_shown = true;
        show_once("UGC_HELP_WELCOME");
    }
    const world::TutorialWorldSession& session = *services_.client_world;
    // All three must hold: the builder class, being off the ground, and a jetpack that is
    // thrusting. A fall or a jump alone does not count.
    const bool hovering = session.debug_class_id() == world::class_id::ugc_builder &&
                          session.player().airborne != 0 && session.jetpack().thrusting != 0;
    if (!hovering) {
        // Only unbroken hovering counts. Hovering 0.6 seconds, landing and hovering 0.6 again
        // gives no hint, while 1.1 seconds in one go does.
        ugc_hover_seconds = 0.0;
    } else {
        ugc_hover_seconds += period_seconds;
        if (ugc_hover_seconds > 1.0 && !ugc_hover_help_shown) {
            ugc_hover_help_shown = true;
            show_once("UGC_HELP_HOVER");
        }
    }
    const std::optional<std::uint8_t> tool = session.selected_tool_id();
    if (!tool) return;
    const bool prefab_step = services_.editor->ugc_prefab_control_active();
    // The prefab step counts as part of the tool, so entering or leaving it with the same tool in
    // hand loads another help.
    if (ugc_help_tool.remembered && ugc_help_tool.tool == *tool &&
        ugc_help_tool.construct_step == prefab_step)
        return;
    // Noted before the hint is checked, so a tool change behind a hint is not tried again on each
    // tick. Closing the hint clears the note, and the tool then in hand gets its turn.
    ugc_help_tool = {*tool, prefab_step, true};
    if (ugc_hint_showing) return;
    const std::span<const std::string_view> keys = ugc_tool_help_ids(*tool, prefab_step);
    if (!keys.empty()) show_retail_help(keys, 0.0);
    // A tool without help closes the panel, so the previous tool's text does not stay up. A
    // dismissed help has been loaded but stays closed until the player opens it.
    if (keys.empty() || ugc_help_dismissed) services_.hud.set_help_open(false);
}

// Tells a selection screen opened during play from one that belongs to joining. For the class
// screen a cleared joining flag is not enough: it must also have been opened from the world or
// lead back to the team choice.
bool OverlaysRoomImpl::in_game_selection_menu() const {
    const SelectionFlowFlags& flow = selection_flow;
    const std::optional<FrontendScreen> active = services_.navigation.active();
    if (active == FrontendScreen::ClassSelection)
        return !flow.joining && (flow.opened_from_world || flow.return_to_change_team);
    // The first side choice after joining is no screen of play either.
    if (active == FrontendScreen::ChangeTeam)
        return !flow.joining && !change_team_menu.state.joining;
    return false;
}

// Reminds a dead player that the class can be changed, but only if there is time and something to
// change to: one of the two teams, no class lock and at least two classes offered.
void OverlaysRoomImpl::show_death_class_change_hint(std::uint8_t respawn_seconds) {
    const std::optional<std::uint8_t> id = services_.live->local_player_id();
    // The value 255 stands for no respawn, so it must be turned away before it is used as a number
    // of seconds.
    if (!id || respawn_seconds == no_respawn) return;
    const network::RemotePlayerReplica* local = services_.live_match.roster.player(*id);
    if (!local || (local->team != first_team_id && local->team != second_team_id)) return;
    const auto& offered =
        services_.live_match.state_info.team_class_ids[local->team == second_team_id ? 1 : 0];
    // The banner ends two seconds before the respawn: 10 seconds give a banner of 8, while 2 or
    // fewer give none. The subtraction is done in double, so small values go negative and do not
    // wrap around.
    const double seconds = respawn_seconds - death_hint_margin_seconds;
    if (team_class_locked(local->team) || offered.size() < 2 || seconds <= 0.0) return;
    services_.hud.show_banner(
        resolve_control_placeholders(services_.text.localized("DEATH_CLASS_CHANGE_HINT"),
                                     services_.key_names()),
        false, seconds);
}

bool OverlaysRoomImpl::match_results_shown() const {
    return match_results.visible;
}

const MatchResultsModel& OverlaysRoomImpl::match_results_model() const {
    return match_results;
}

void OverlaysRoomImpl::observe_team_score(std::uint8_t team, std::int32_t score) {
    match_results.observe_team_score(team, score);
}

void OverlaysRoomImpl::apply_game_stats(const network::GameStatsPacket& stats,
                                        const network::Protocol168Roster& roster) {
    match_results.apply(stats, roster);
}

void OverlaysRoomImpl::apply_rank_ups(const network::RankUpsPacket& ranks) {
    match_results.apply(ranks);
}

void OverlaysRoomImpl::apply_results_text(const network::ShowTextMessagePacket& text) {
    match_results.apply(text);
}

// The winner is worked out from the scores of the current team state, so scores must have arrived
// before this is called.
void OverlaysRoomImpl::show_match_results() {
    match_results.show(match_result_winner_from_scores(team_roster_state(false)));
}

void OverlaysRoomImpl::show_results_of_ended_map() {
    // The model is told of the end of the map before the cue room is asked for the result audio,
    // so the audio step finds the result in place.
    match_results.on_map_ended(match_result_winner_from_scores(team_roster_state(false)));
    services_.cue.play_match_result_audio_if_ready();
}

void OverlaysRoomImpl::forget_match_results() {
    // The frozen developer preview is not a match's and stays up.
    if (!results_fixture) match_results.clear();
}

// Here the winner comes from the caller and is not read from the scores; results, chat and votes
// are brought to the end of the map in one call.
void OverlaysRoomImpl::close_overlays_at_map_end(int winner) {
    apply_map_ended_overlay_boundary(match_results, chat, votes, winner);
}

bool OverlaysRoomImpl::results_preview_frozen() const {
    return results_fixture;
}

const std::optional<ParityEndgameFixture>& OverlaysRoomImpl::endgame_fixture() const {
    return parity_endgame;
}

std::size_t OverlaysRoomImpl::results_camera() const {
    return results_camera_index;
}

double OverlaysRoomImpl::results_camera_time() const {
    return results_camera_timer;
}

void OverlaysRoomImpl::next_results_camera(std::size_t cameras) {
    // With no cameras the index stays, which also avoids a division by zero. The timer is left
    // alone, so the automatic change still comes when the running five seconds are over.
    if (cameras != 0) results_camera_index = (results_camera_index + 1) % cameras;
}

}  // namespace quarrion::frontend
