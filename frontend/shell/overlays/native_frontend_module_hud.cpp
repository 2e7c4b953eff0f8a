// The HUD's steps of the frontend tick and the HUD operations of a match: the
// models' timers, the results camera, the HUD's sounds, the minimap state,
// kill announcements, help texts, the death hint and the selection screens
// opened during play.
#include "audio/openal_frontend_audio.h"
#include "frontend/hud/retail_hud_rules.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/roster.h"
#include "network/protocol168/runtime.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {
constexpr double results_camera_seconds = 5.0;
constexpr double kill_message_seconds = 4.0;
constexpr std::uint8_t no_respawn = 255;
constexpr double death_hint_margin_seconds = 2.0;
constexpr ui::ColorRgba8 default_team_color{44, 117, 179, 255};
constexpr ui::ColorRgba8 other_team_color{160, 160, 160, 255};
}  // namespace

void NativeFrontendModule::Impl::tick_hud_overlays(double period_seconds,
                                                   std::size_t results_camera_points) {
    hud.tick();
    chat.tick(period_seconds);
    votes.tick(period_seconds);
    if (results_fixture) return;
    match_results.tick(period_seconds);
    if (!match_results.visible || results_camera_points == 0) return;
    results_camera_timer += period_seconds;
    if (results_camera_timer > results_camera_seconds) {
        results_camera_timer = 0.0;
        results_camera_index = (results_camera_index + 1) % results_camera_points;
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

void NativeFrontendModule::Impl::sync_minimap_hud_state(MinimapHudInputs live) {
    live.texture = minimap_texture_key;
    live.world_present = world != nullptr;
    if (world) {
        const world::PlayerMovementState& player = world->player();
        live.position = player.position;
        live.facing_x = player.orientation.x;
        live.facing_y = player.orientation.y;
        live.crouched = player.crouched != 0;
        live.session_alive = world->alive();
        live.entities = world->entities();
    }
    live.local_team_color = default_team_color;
    if (live.live_match && live.local_player_id && live.roster)
        if (const auto* local = live.roster->player(*live.local_player_id)) {
            if (local->team == first_team_id)
                live.local_team_color = live.team_colors[0];
            else if (local->team == second_team_id)
                live.local_team_color = live.team_colors[1];
            else
                live.local_team_color = other_team_color;
        }
    apply_minimap_hud_state(hud, live);
}

void NativeFrontendModule::Impl::announce_kill_action(const network::KillActionPacket& packet,
                                                      const network::RemotePlayerReplica& victim,
                                                      const network::RemotePlayerReplica* killer,
                                                      std::optional<std::uint8_t> live_player_id) {
    if (!live_player_id || !killer) return;
    const auto localize = [this](std::string_view key) { return localized_text(key); };
    for (const KillAnnouncement& announcement :
         kill_announcements(packet, live_player_id, victim.name, &killer->name)) {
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

bool NativeFrontendModule::Impl::in_game_selection_menu(const SelectionFlowFlags& flow) const {
    const std::optional<FrontendScreen> active = navigation.active();
    if (active == FrontendScreen::ClassSelection)
        return !flow.joining && (flow.opened_from_world || flow.return_to_change_team);
    if (active == FrontendScreen::ChangeTeam) return !flow.joining;
    return false;
}

void NativeFrontendModule::Impl::show_death_class_change_hint(
    std::uint8_t respawn_seconds, std::optional<std::uint8_t> live_player_id,
    const network::Protocol168Roster& roster, const ClassSelectionLiveInputs& classes) {
    if (!live_player_id || respawn_seconds == no_respawn) return;
    const network::RemotePlayerReplica* local = roster.player(*live_player_id);
    if (!local || (local->team != first_team_id && local->team != second_team_id)) return;
    const bool second = local->team == second_team_id;
    const bool locked = second ? classes.second_team_class_locked : classes.first_team_class_locked;
    const auto& offered = second ? classes.second_team_classes : classes.first_team_classes;
    const double seconds = respawn_seconds - death_hint_margin_seconds;
    if (locked || offered.size() < 2 || seconds <= 0.0) return;
    hud.set_big_message(resolve_control_placeholders(localized_text("DEATH_CLASS_CHANGE_HINT"),
                                                     control_key_names()),
                        false, seconds);
}

}  // namespace quarrion::frontend
