// The 2D layer of the in-match HUD screen, above the world view: the
// overlay that owns the screen (the map editor's screenshot view, the
// scoreboard or its status tab, the match results or the HUD), the HUD, the
// votes and the chat scaled by the HUD scale, the labels and the kick-vote
// menu in window pixels.
#include <filesystem>
#include <string>
#include <system_error>

#include "core/diagnostic.h"
#include "frontend/hud/game_hud_presentation.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/layout/screen_composition.h"
#include "frontend/match/live_match_state.h"
#include "frontend/match/match_overlays.h"
#include "frontend/screens/match_menus/kick_vote_presentation.h"
#include "frontend/screens/match_menus/team_presentations.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/settings/settings_key_names.h"
#include "frontend/shell/world/world_room_impl.h"
#include "frontend/ui_text/frontend_text.h"
#include "network/protocol168/packets/roster.h"
#include "platform/window_port.h"
#include "settings/client_settings.h"
#include "settings/retail_key_names.h"

namespace quarrion::frontend {

namespace {

// The measuring callbacks built below hold references to these constants. Static storage keeps
// those references valid for as long as a callback lives.
constexpr std::string_view hud_font = "fonts/Harrow.ttf";
constexpr std::string_view feed_font = "fonts/D750-Sans-Medium.ttf";
constexpr std::string_view message_font = "fonts/Edo.ttf";

// The scoreboard's rows as the log says them: each team's name and score,
// then its players' names and scores, "Blue Team 0: Ann 2, Bo 0 | Green ...".
std::string scoreboard_rows(const ChangeTeamServerState& state) {
    std::string rows;
    // Appends to the shared string, so the calls below set the order of the teams. A team without
    // players still gives its name, score and colon, such as "Green 0:".
    const auto team = [&rows](const std::string& name, std::int32_t score,
                              const std::vector<TeamRosterPlayer>& players) {
        rows += name + " " + std::to_string(score) + ":";
        for (std::size_t i = 0; i < players.size(); ++i)
            rows +=
                (i == 0 ? " " : ", ") + players[i].name + " " + std::to_string(players[i].score);
    };
    team(state.team1_name, state.team1_score, state.team1_players);
    rows += " | ";
    team(state.team2_name, state.team2_score, state.team2_players);
    return rows;
}

}  // namespace

// Early returns pick the owner of the screen: the editor's screenshot view, then the status tab,
// then the scoreboard. Only past them is the list built up from results or HUD, votes, kick vote,
// chat and editor layers, in that order. Frames that return early do not step the kick-vote menu
// or trace the HUD.
ui::DrawList WorldRoomImpl::tutorial_world_draw_list() {
    if (services_.editor->ugc_screenshot_view_open())
        return services_.editor->ugc_screenshot_hud_draw_list();

    const ui::PixelExtent window{static_cast<std::int32_t>(services_.window_extent.width),
                                 static_cast<std::int32_t>(services_.window_extent.height)};
    const double scale =
        retail_hud_scale(services_.applied_settings.graphics.hud_scale, window.height);
    // Extent and scale belong together: a layer laid out in this canvas is appended with `scale`,
    // one laid out in `window` with 1.0. Mixing the pairs would give the layer the wrong size and
    // place.
    const ui::PixelExtent scaled = hud_canvas_extent(window, scale);
    const auto localize = [this](std::string_view key) { return services_.text.localized(key); };
    // The font is held by reference to its constant, so that the measure fits
    // in the function object itself and the frame allocates nothing for it.
    const auto measure_in = [this](const std::string_view& font) {
        // The font parameter has to be a reference: the returned function outlives this call, and
        // a reference to a by-value parameter would dangle.
        return [this, &font](std::string_view text, double size) {
            return text.empty() ? 0.0 : services_.text.measure(text, size, font);
        };
    };
    const bool live = services_.live->live_match_running();
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    // Null outside a live match, before the local id is known, or while the roster has no such
    // player, so each later read of the entry is guarded.
    const network::RemotePlayerReplica* entry =
        live && local ? services_.live_match.roster.player(*local) : nullptr;
    const network::Protocol168InitialInfo& header = services_.live_match.live_initial_info;

    GameHudPresentationContext context;
    context.extent = scaled;
    context.award_text_opacity = 1000;
    context.measure_hud_text = measure_in(hud_font);
    context.measure_feed_text = measure_in(feed_font);
    context.measure_message_text = measure_in(message_font);
    if (entry) {
        // Only team 0 together with header_flag_9 takes the player out of the match; team 0
        // without the flag still participates. With no entry the context keeps its defaults.
        context.local_player_participates = !(entry->team == 0 && header.header_flag_9);
        context.local_player_alive = !entry->dead;
    }
    // A local death in jetpack flight shows the wreck, not the living HUD.
    const world::JetpackDeathState* wreck =
        local ? services_.live_match.jetpack_deaths.state(*local) : nullptr;
    // The death camera forces the dead state even when the roster has no entry or still lists the
    // player as living.
    if (services_.presentation->death_camera_active() ||
        (entry && entry->dead && wreck && wreck->generation == entry->generation))
        context.local_player_alive = false;
    context.localize = localize;

    const TextLookup lookup = localize;

    const bool scores_wanted =
        services_.input->scoreboard_key_held() || services_.live_match.forced_scoreboard;
    // Results need a running match or the frozen preview, so a leftover results flag alone does
    // not bring them up.
    const bool results_shown = services_.overlays->match_results_shown() &&
                               (live || services_.overlays->results_preview_frozen());
    // The list the last frame drew, spent now, lends its storage.
    ui::DrawList list = services_.presentation->take_spent_ui_list();
    // The reused list may still hold the last frame's commands, and everything below appends to
    // it.
    list.clear();
    // A ugc_role other than 0 swaps the scoreboard for the status tab. While results are shown
    // this branch is passed over, and the same held key brings up the scoreboard below.
    if (scores_wanted && live && services_.live_match.ugc_role != 0 && !results_shown) {
        list = services_.editor->ugc_status_tab_draw_list(window);
        append_chat_layer(list, window, 1.0);
        return list;
    }
    // Without a live match the key has an effect only in the frozen results preview.
    if (scores_wanted && (live || services_.overlays->results_preview_frozen())) {
        const std::string title(retail_scoreboard_mode_title(
            services_.live_match.state_info.mode_fields[1], header.header_flag_1));
        // One copy of the roster feeds both the drawing and the log, so the logged rows are the
        // ones on screen.
        const ChangeTeamServerState roster = services_.overlays->team_roster_state(false);
        list = ScoreboardPresentation(lookup).build(
            roster, title, window, services_.overlays->match_results_model().text_message,
            services_.overlays->match_results_model().winner);
        // Said as the scoreboard opens and as its rows change, for a log
        // read after a disputed score.
        if (std::string rows = scoreboard_rows(roster); rows != traced_scoreboard) {
            // The rows are kept as text, and a frame whose text equals the last one logs nothing.
            traced_scoreboard = std::move(rows);
            core::diagnostic("scoreboard", traced_scoreboard);
        }
        append_vote_layer(list, window, 1.0);
        append_chat_layer(list, window, 1.0);
        return list;
    }

    // Reached only on frames without a scoreboard or status tab. Forgetting the rows here makes
    // the next opening log them again, even if no score has changed.
    traced_scoreboard.clear();
    if (results_shown) {
        MatchResultsPresentation results_presentation;
        results_presentation.localize = localize;
        results_presentation.scores_hint = resolve_control_placeholders(
            services_.text.localized("SHOW_SCORES"), services_.key_names());
        MatchScreenshotPreview preview;
        preview.map_name = header.map_name;
        preview.camera_index = services_.overlays->results_camera();
        const std::optional<std::string> asset =
            retail_level_screenshot_asset(header.map_name, services_.overlays->results_camera());
        // The error_code overload does not throw on a file system error; the check then simply
        // gives false.
        std::error_code error;
        // The picture counts as available only if the camera resolves from the match's screenshot
        // data, the map has an asset name for it and that file exists. The test of `asset` must
        // stay ahead of its dereference.
        preview.available =
            resolve_match_result_camera(services_.live_match.state_info.screenshot_points,
                                        services_.live_match.state_info.screenshot_rotations,
                                        services_.overlays->results_camera(), 0.0) &&
            asset &&
            std::filesystem::is_regular_file(services_.config.retail_asset_root / *asset, error);
        // Laid out in window pixels, so its commands are copied as they are, unlike the HUD layer
        // in the other branch.
        const ui::DrawList results = results_presentation.build(
            services_.overlays->match_results_model(), services_.overlays->team_roster_state(false),
            "GameStats", services_.live_match.roster, window, preview);
        for (const ui::DrawCommand& command : results.commands())
            list.push(command);
    } else {
        // World labels go in ahead of the HUD's commands and player names after them. Both skip
        // the scaling that the HUD layer gets.
        services_.overlays->append_world_labels_before_hud(list);
        // The layer is a member filled anew for each HUD frame, then copied into the list at the
        // HUD scale.
        GameHudPresentation().build_into(hud_layer, services_.hud.view(), context);
        trace_hud(services_.hud.view(), context.local_player_participates);
        append_scaled_window_commands(list, hud_layer, scale);
        services_.overlays->append_player_name_labels(list);
    }

    // Votes and chat use the scaled canvas here even when results are shown, while the scoreboard
    // path above passes them the plain window.
    append_vote_layer(list, scaled, scale);
    // The step comes before the menu's open state is read, so a change it makes shows in this same
    // frame. It is told true only in a live match with the game HUD as the active screen.
    services_.overlays->step_kick_vote_menu(live && services_.navigation.active() ==
                                                        FrontendScreen::GameHud);
    if (services_.overlays->kick_vote_menu_open()) {
        // Held by name: a range over the commands of the returned list would
        // outlive the list itself.
        const ui::DrawList kick_vote =
            KickVoteMenuPresentation().build(services_.overlays->kick_vote_model());
        for (const ui::DrawCommand& command : kick_vote.commands())
            list.push(command);
    }
    append_chat_layer(list, scaled, scale);
    if (!results_shown) {
        // The editor's layers come last in the list and are left out while results are shown.
        const ui::DrawList editor = services_.editor->ugc_game_settings_layers(window);
        for (const ui::DrawCommand& command : editor.commands())
            list.push(command);
    }
    return list;
}

void WorldRoomImpl::trace_hud(const GameHudModel& hud, bool participates) {
    // A hidden HUD leaves the traced values alone, so its return logs only what has changed
    // meanwhile.
    if (!hud.hud_visible) return;
    if (hud.kill_feed.empty()) {
        // With the remaining time back at zero, the next kill counts as fresh even if it repeats
        // the same two names.
        traced_kill_remaining = 0.0;
    } else {
        const GameHudKillEntry& newest = hud.kill_feed.front();
        const std::string_view killer = newest.killer ? *newest.killer : std::string_view{};
        // An entry's time only runs down, so a rise means a new kill. With the same names, 4.9
        // after 5.0 is the old entry, while 5.0 after 4.9 is a new one. The comparison must come
        // before the stored time is replaced.
        const bool fresh = newest.remaining_seconds > traced_kill_remaining ||
                           killer != traced_killer || newest.victim != traced_victim;
        traced_kill_remaining = newest.remaining_seconds;
        if (fresh) {
            traced_killer = killer;
            traced_victim = newest.victim;
            // The killer is a string_view, which cannot begin a string concatenation, so the
            // message uses the copy just stored in traced_killer.
            core::diagnostic("hud", "kill feed: " + (killer.empty() ? newest.victim + " died"
                                                                    : traced_killer + " killed " +
                                                                          newest.victim));
        }
    }
    std::optional<std::array<std::int32_t, 2>> counts;
    if (participates && hud.team_scores_visible)
        counts = {hud.first_team_score.score, hud.second_team_score.score};
    // Two empty optionals compare equal, so hiding the counts is logged once. Going from 3 | 5 to
    // hidden and back to 3 | 5 logs each change.
    if (counts == traced_head_counts) return;
    traced_head_counts = counts;
    core::diagnostic("hud", counts ? "head counts: " + std::to_string((*counts)[0]) + " | " +
                                         std::to_string((*counts)[1])
                                   : std::string("head counts hidden"));
}

void WorldRoomImpl::append_vote_layer(ui::DrawList& list, ui::PixelExtent extent, double scale) {
    const settings::KeyTextLookup key_text =
        [this](std::string_view key) -> std::optional<std::string> {
        return services_.text.localized(key);
    };
    const settings::ControlsSettings& controls = services_.applied_settings.controls;
    // Names are resolved from the applied settings on each call, so a new binding shows in the
    // next frame. The array's order ties each key to its vote choice.
    const std::array<std::string, 3> vote_keys = {
        settings::retail_binding_name(controls.binding(settings::ControlAction::map_vote_1),
                                      key_text),
        settings::retail_binding_name(controls.binding(settings::ControlAction::map_vote_2),
                                      key_text),
        settings::retail_binding_name(controls.binding(settings::ControlAction::map_vote_3),
                                      key_text)};
    append_scaled_window_commands(
        list,
        GenericVotingPresentation().build(services_.overlays->vote_model(), extent, vote_keys),
        scale);
}

void WorldRoomImpl::append_chat_layer(ui::DrawList& list, ui::PixelExtent extent, double scale) {
    const ChatMeasure chat_measure = [this](std::string_view text, double size,
                                            std::string_view font) {
        // A run ends where the pen stops, so the space after a sender's name
        // stays between it and the message.
        return text.empty() ? 0.0 : services_.text.advance(text, size, font);
    };
    services_.overlays->view().chat_presentation.build_into(
        chat_layer, services_.overlays->chat_model(), extent, chat_measure);
    append_scaled_window_commands(list, chat_layer, scale);
}

}  // namespace quarrion::frontend
