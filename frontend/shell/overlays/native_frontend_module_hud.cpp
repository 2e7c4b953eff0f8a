// The HUD's steps of the frontend tick and the HUD operations of a match: the
// models' timers, the results camera, the HUD's sounds, the minimap state,
// kill announcements, help texts, the death hint and the selection screens
// opened during play.
#include <algorithm>

#include "audio/openal_frontend_audio.h"
#include "frontend/hud/retail_hud_rules.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {
constexpr double results_camera_seconds = 5.0;
constexpr double kill_message_seconds = 4.0;
constexpr std::uint8_t no_respawn = 255;
constexpr double death_hint_margin_seconds = 2.0;
constexpr std::array<ui::ColorRgba8, 2> stock_team_colors{
    {{44, 117, 179, 255}, {92, 174, 74, 255}}};
constexpr ui::ColorRgba8 other_team_color{160, 160, 160, 255};

ui::ColorRgba8 team_color(const LiveMatchState& live, std::uint8_t team) {
    const std::size_t index = team == first_team_id ? 0 : 1;
    if (team != first_team_id && team != second_team_id) return other_team_color;
    if (!live.live_match_active) return stock_team_colors[index];
    const auto& rgb = live.state_info.team_colors[index];
    return {rgb[0], rgb[1], rgb[2], 255};
}

}  // namespace

ui::PixelExtent NativeFrontendModule::Impl::world_label_viewport() const {
    return {static_cast<std::int32_t>(window_extent.width),
            static_cast<std::int32_t>(window_extent.height)};
}

void NativeFrontendModule::Impl::tick_hud_overlays(double period_seconds) {
    hud.tick();
    auto& zones = live_match.minimap_zones;
    for (auto it = zones.begin(); it != zones.end();) {
        it->second.animation.tick(period_seconds);
        if (it->second.animation.state == ObjectiveZoneAnimation::gone)
            it = zones.erase(it);
        else
            ++it;
    }
    chat.tick(period_seconds);
    votes.tick(period_seconds);
    if (results_fixture) return;
    match_results.tick(period_seconds);
    const network::Protocol168StateInfo& state = live_match.state_info;
    const std::size_t points =
        std::min(state.screenshot_points.size(), state.screenshot_rotations.size());
    if (!match_results.visible || points == 0) return;
    results_camera_timer += period_seconds;
    if (results_camera_timer > results_camera_seconds) {
        results_camera_timer = 0.0;
        results_camera_index = (results_camera_index + 1) % points;
    }
}

void NativeFrontendModule::Impl::play_hud_sounds() {
    const GameHudSounds sounds = hud.take_sounds();
    if (!audio_ready || !audio) return;
    if (sounds.help_replaced) audio->play_tutorial_disappear();
    if (sounds.help_revealed) audio->play_tutorial_appear();
    if (sounds.respawn_beep) audio->play_respawn_countdown_beep(false);
    if (sounds.respawn_final_beep) audio->play_respawn_countdown_beep(true);
}

void NativeFrontendModule::Impl::sync_minimap_hud_state() {
    const LiveMatchState& live = live_match;
    MinimapHudInputs in;
    in.texture = minimap_texture_key;
    in.world_present = world != nullptr;
    in.overview_present = !minimap_rgba.empty();
    in.live_match = live.live_match_active;
    if (world) {
        const world::PlayerMovementState& player = world->player();
        in.position = player.position;
        in.facing_x = player.orientation.x;
        in.facing_y = player.orientation.y;
        in.crouched = player.crouched != 0;
        in.session_alive = world->alive();
        in.entities = world->entities();
    }
    in.server_minimap_shown = live.minimap_shown;
    in.all_players_shown = live.minimap_all_players;
    in.height_indicators = live.minimap_height_indicators;
    in.local_player_id = live.local_player_id;
    in.roster = &live.roster;
    in.team_colors = {team_color(live, first_team_id), team_color(live, second_team_id)};
    in.local_team_color = stock_team_colors[0];
    if (in.live_match && live.local_player_id)
        if (const auto* local = live.roster.player(*live.local_player_id))
            in.local_team_color = team_color(live, local->team);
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
    apply_minimap_hud_state(hud, in);
}

void NativeFrontendModule::Impl::announce_kill_action(const network::KillActionPacket& packet,
                                                      const network::RemotePlayerReplica& victim,
                                                      const network::RemotePlayerReplica* killer) {
    // The server counts the killer's kills since its last death; the death
    // camera reads the count back when this kill was the local player's.
    if (packet.killer_id < live_match.kill_streaks.size())
        live_match.kill_streaks[packet.killer_id] = packet.fifth_value;
    const std::optional<std::uint8_t> local = local_player_id();
    if (!local || !killer) return;
    const auto localize = [this](std::string_view key) { return localized_text(key); };
    for (const KillAnnouncement& announcement :
         kill_announcements(packet, local, victim.name, &killer->name)) {
        hud.set_big_message(kill_announcement_text(announcement, localize), false,
                            kill_message_seconds);
        if (!announcement.sound.empty() && audio_ready && audio)
            audio->play_named_one_shot(announcement.sound, {}, 1.0f, true, 0.0f, 0.15f, true, 1.0f,
                                       true);
    }
}

void NativeFrontendModule::Impl::show_retail_help(std::span<const std::string_view> keys,
                                                  double delay_seconds) {
    const settings::KeyTextLookup lookup = retail_string_lookup();
    const ControlKeyNames names = control_key_names();
    std::vector<std::string> lines;
    lines.reserve(keys.size());
    for (const std::string_view key : keys)
        lines.push_back(resolve_control_placeholders(retail_help_string(key, lookup), names));
    hud.set_help_messages(
        std::move(lines),
        resolve_control_placeholders(retail_help_string("TOOL_HELP_PANEL_CLOSE", lookup), names),
        delay_seconds);
}

void NativeFrontendModule::Impl::show_retail_help(const std::vector<std::string>& keys,
                                                  double delay_seconds) {
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    show_retail_help(std::span<const std::string_view>(views), delay_seconds);
}

void NativeFrontendModule::Impl::toggle_tool_help(bool ugc_editing) {
    if (!ugc_editing) {
        hud.toggle_help();
    } else if (!hud.help_open) {
        ugc_help_dismissed = false;
        hud.set_help_open(true);
    } else {
        // Dismissed: the tick loads the current tool's help again but keeps
        // the panel closed.
        hud.set_help_open(false);
        ugc_hint_showing = false;
        ugc_help_dismissed = true;
        ugc_help_tool.remembered = false;
    }
}

bool NativeFrontendModule::Impl::in_game_selection_menu() const {
    const SelectionFlowFlags& flow = selection_flow;
    const std::optional<FrontendScreen> active = navigation.active();
    if (active == FrontendScreen::ClassSelection)
        return !flow.joining && (flow.opened_from_world || flow.return_to_change_team);
    if (active == FrontendScreen::ChangeTeam) return !flow.joining;
    return false;
}

void NativeFrontendModule::Impl::show_death_class_change_hint(std::uint8_t respawn_seconds) {
    const std::optional<std::uint8_t> id = local_player_id();
    if (!id || respawn_seconds == no_respawn) return;
    const network::RemotePlayerReplica* local = live_match.roster.player(*id);
    if (!local || (local->team != first_team_id && local->team != second_team_id)) return;
    const auto& offered =
        live_match.state_info.team_class_ids[local->team == second_team_id ? 1 : 0];
    const double seconds = respawn_seconds - death_hint_margin_seconds;
    if (team_class_locked(local->team) || offered.size() < 2 || seconds <= 0.0) return;
    hud.set_big_message(resolve_control_placeholders(localized_text("DEATH_CLASS_CHANGE_HINT"),
                                                     control_key_names()),
                        false, seconds);
}

}  // namespace quarrion::frontend
