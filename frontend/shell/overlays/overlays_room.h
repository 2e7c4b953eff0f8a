#pragma once
// The match overlays: everything drawn or opened over the live match's world.
// The room owns the HUD's overlay steps (help texts, kill announcements, the
// minimap's state), the in-world labels (objective indicators, timed
// explosives, player names), the chat, the map vote, the kick vote, the
// end-of-game results and their camera, the pause menu, the change-team and
// class-selection screens with the flow that leads through them (the first
// choice after joining, a change in play), the map editor's tool help and the
// parity fixtures that freeze these screens for review.
//
// Thread: the frontend thread. begin_join_ticket_refresh starts one
// std::async task that asks the identity service for a fresh game ticket
// (`game_ticket`); pump_join_ticket_refresh collects its answer on the
// frontend thread and sends the choice it waited for.
//
// Services (OverlaysServices): the navigation, the clock, the window (the
// chat's text input), the texts, the catalogue and the fonts (the chat's),
// the key names bound in force, the audio, the last error, the screen notice
// a refused team or class choice is said on, the window extent, the prefab
// costs, the minimap's texture key, the live match and the client world.
//
// Other rooms, through their functions:
// - hud_room: tick, take_sounds, show_minimap, show_help, toggle_help,
//   set_help_open, show_banner and view;
// - input_room: release_mouse, play_menu_sound, open_selection_from_world,
//   refresh_pause_menu, cancel_pointer_capture;
// - live_room: live_match_running, local_player_id, send_client_in_menu,
//   send_initial_player, and its connection, pending spectator join, submitted
//   selection and join-ticket refresh;
// - loadout_room: configure_ugc_loadout, saved_loadouts, class_loadouts_open,
//   keep_session_loadouts;
// - cue_room: start_secondary_selection_music, consume_class_selection_audio;
// - inventory_room: cosmetic_class_icon, cosmetic_weapon_icon;
// - presentation_room: remote_carrier_state, and its death camera and world
//   anchors (the in-world view);
// - the key texts (settings_key_names.h): retail_string_lookup;
// - world_room: the map's name and minimap picture;
// - editor_room: whether the prefab control is the builder's step;
// - identity_room: the identity service the ticket task asks.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/hud/objective_indicator.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/match_parity_fixtures.h"
#include "frontend/match/team_roster_state.h"
#include "frontend/presentation/camera/motion_interpolation.h"
#include "frontend/screens/match_menus/change_team_menu_model.h"
#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/screens/match_menus/class_selection_presentation.h"
#include "frontend/screens/match_menus/kick_vote_menu.h"
#include "frontend/screens/match_menus/team_state.h"
#include "frontend/screens/menus/pause_menu_model.h"
#include "frontend/shell/screen_room.h"
#include "frontend/shell/shell_types.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "ui/draw_list.h"
#include "world/gameplay/class_selection.h"
#include "world/map/voxel_types.h"

namespace quarrion::audio {
class OpenAlFrontendAudio;
}  // namespace quarrion::audio

namespace quarrion::text {
class TextRasterizer;
}  // namespace quarrion::text

namespace quarrion::world {
class TutorialWorldSession;
}  // namespace quarrion::world

namespace quarrion::frontend {

class CueRoom;
class EditorRoom;
class FrontendNavigationModel;
class FrontendText;
class HudRoom;
class IdentityRoom;
class InputRoom;
class InventoryRoom;
class LiveMatchRoom;
class LoadoutRoom;
class LocalizationCatalog;
class PresentationRoom;
class PrefabBlockCounts;
class WorldRoom;
struct LiveMatchState;

// What the room uses of the frontend, valid while the room is. The rooms
// made after this one come as their slots, filled before any call.
struct OverlaysServices {
    FrontendNavigationModel& navigation;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
    platform::WindowPort& window;  // the chat's text input
    // The texts in the active language and the chat's fonts: the
    // catalogue's, and the shell's fallback slots.
    const FrontendText& text;
    const LocalizationCatalog& localization;
    std::span<const std::unique_ptr<text::TextRasterizer>> fonts;
    // The names of the keys bound in force, for the helps and hints.
    std::function<ControlKeyNames()> key_names;
    const std::unique_ptr<audio::OpenAlFrontendAudio>& audio;
    const bool& audio_ready;
    // Where a packet that could not be queued is reported.
    std::string& last_error;
    // Says `text` under a menu `screen` until the player leaves it: why a
    // team or class choice was refused, or what it waits for.
    std::function<void(FrontendScreen screen, std::string text)> show_screen_notice;
    const platform::WindowExtent& window_extent;
    PrefabBlockCounts& prefab_block_counts;  // the prefab cards' costs
    const std::string& minimap_texture_key;
    LiveMatchState& live_match;
    // The client world (none between matches).
    const std::unique_ptr<world::TutorialWorldSession>& client_world;
    // The name the player's own lines carry in a world of this computer
    // alone, where no server echoes them.
    const std::string& player_name;
    HudRoom& hud;
    WorldRoom& world;
    CueRoom& cue;
    LoadoutRoom& loadout;
    InputRoom& input;
    const std::unique_ptr<LiveMatchRoom>& live;
    const std::unique_ptr<IdentityRoom>& identity;
    const std::unique_ptr<PresentationRoom>& presentation;
    const std::unique_ptr<InventoryRoom>& inventory;
    const std::unique_ptr<EditorRoom>& editor;
};

// What the overlays room's readers take besides its accessors: the chat's
// captions, whether the preview draws the scoreboard over its results, and
// whether the builder dismissed the map editor's tool help. Valid while the
// room is.
struct OverlaysRoomView {
    const GameChatPresentation& chat_presentation;
    bool parity_scoreboard;
    bool ugc_help_dismissed;
};

class OverlaysRoom : public ScreenRoom {
public:
    OverlaysRoom(const OverlaysRoom&) = delete;
    OverlaysRoom& operator=(const OverlaysRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (overlays_room_impl.h, which only its sources include).
    static std::unique_ptr<OverlaysRoom> make(OverlaysServices services);
    virtual ~OverlaysRoom() = default;

    virtual OverlaysRoomView view() const = 0;

    // How the selection screens on top were reached; the UGC loadout in place
    // of the class cards is `class_selection_ugc_loadout`.
    struct SelectionFlowFlags {
        bool opened_from_world = false;      // the pause menu's change class
        bool return_to_change_team = false;  // opened from the change-team screen in play
        std::uint8_t return_team = 0;
        bool joining = false;  // the first team and class choice after entering a match
        bool join_team_chosen = false;
        std::uint8_t join_team = 0;
    };
    // A server zone as the indicators draw it.
    struct ObjectiveIndicatorZone {
        ObjectiveZoneVolume volume;
        std::uint8_t icon_kind = 0;
        double animation_scale = 0.0;
    };

    // The HUD and overlay steps of the match world step: the models' timers,
    // the zone animations and the results camera over the map's camera points.
    virtual void tick_hud_overlays(double period_seconds) = 0;
    virtual void play_hud_sounds() = 0;
    virtual void sync_minimap_hud_state() = 0;
    virtual void announce_kill_action(const network::KillActionPacket& packet,
                                      const network::RemotePlayerReplica& victim,
                                      const network::RemotePlayerReplica* killer) = 0;
    virtual void show_retail_help(std::span<const std::string_view> keys, double delay_seconds) = 0;
    virtual void show_retail_help(const std::vector<std::string>& keys, double delay_seconds) = 0;
    virtual void toggle_tool_help(bool ugc_editing) = 0;
    // Once a tick in a map-editor match with the HUD on screen: the welcome
    // help, the hover help after a second of the builder hovering, and the
    // help of each tool taken.
    virtual void advance_ugc_help(double period_seconds) = 0;
    // Once a tick, before the frame is drawn: logs when the class screen's
    // SELECT turns pressable on a visit.
    virtual void note_select_ready() = 0;
    virtual void show_death_class_change_hint(std::uint8_t respawn_seconds) = 0;

    // The end-of-game results: whether they are up, the model the results
    // screen and the scoreboard draw, and the server's messages that fill it.
    virtual bool match_results_shown() const = 0;
    virtual const MatchResultsModel& match_results_model() const = 0;
    virtual void observe_team_score(std::uint8_t team, std::int32_t score) = 0;
    virtual void apply_game_stats(const network::GameStatsPacket& stats,
                                  const network::Protocol168Roster& roster) = 0;
    virtual void apply_rank_ups(const network::RankUpsPacket& ranks) = 0;
    virtual void apply_results_text(const network::ShowTextMessagePacket& text) = 0;
    // Shows the results with the winner the team scores give.
    virtual void show_match_results() = 0;
    // A map joined after its match ended: its results, unless up already,
    // with the winner the team scores give, and their music.
    virtual void show_results_of_ended_map() = 0;
    // The match the results belong to is over (left, or the server moved
    // to its next map): they no longer cover the screen.
    virtual void forget_match_results() = 0;
    // The map's end: the results shown with `winner` (unless up already)
    // and the chat line cancelled.
    virtual void close_overlays_at_map_end(int winner) = 0;
    // The frozen end-of-game preview of the parity fixture, and its cameras.
    virtual bool results_preview_frozen() const = 0;
    virtual const std::optional<ParityEndgameFixture>& endgame_fixture() const = 0;
    // The results camera: the map camera point shown and the seconds on it;
    // next_results_camera steps to the following one of `cameras`.
    virtual std::size_t results_camera() const = 0;
    virtual double results_camera_time() const = 0;
    virtual void next_results_camera(std::size_t cameras) = 0;

    // The in-world labels.
    // The viewport the in-world labels are projected into.
    virtual ui::PixelExtent world_label_viewport() const = 0;
    // The in-world view of this frame: the death camera's while it runs,
    // else the world session's eye; none without a world or a viewport.
    virtual std::optional<WorldAnchorTrack::View> in_world_view(ui::PixelExtent viewport) const = 0;
    virtual void anchor_last_command(ui::DrawList& list, const world::Vec3& position,
                                     std::uint32_t anchor_id,
                                     const WorldAnchorTrack::View& view) = 0;
    // The objective indicators and the timed-explosive labels of the live
    // match, below the HUD.
    virtual void append_world_labels_before_hud(ui::DrawList& list) = 0;
    virtual void append_objective_indicators(
        ui::DrawList& list, ui::PixelExtent viewport, std::uint8_t local_team,
        std::span<const ObjectiveIndicatorZone> zones,
        std::span<const network::MinimapBillboardPacket> billboards) = 0;
    // `local_team`: the team of the local roster entry in a live match (none
    // without one), team 2 outside a live match.
    virtual void append_timed_explosive_labels(ui::DrawList& list, ui::PixelExtent viewport,
                                               std::optional<std::uint8_t> local_team) = 0;
    // The names over the live roster's players, at their interpolated
    // positions when they are kept.
    virtual void append_player_name_labels(ui::DrawList& list) = 0;

    // The chat: opening and closing its line, the typed text, and the lines
    // the server and the shell add.
    virtual void begin_chat(ChatChannel channel) = 0;
    virtual void close_chat(bool send) = 0;
    virtual bool chat_open() const = 0;
    virtual const GameChatModel& chat_model() const = 0;
    virtual void append_chat_text(std::string_view text) = 0;
    virtual void erase_chat_code_point() = 0;
    virtual void add_chat_line(std::string text, ui::ColorRgba8 color) = 0;
    virtual void add_chat_player_message(std::string name, ui::ColorRgba8 name_color,
                                         std::string message, bool team, std::uint8_t style) = 0;
    // The live connection's send queue; refuses everything without one.
    virtual PacketSink live_packet_sink() = 0;

    // The map vote: a choice cast, whether it is up, its model and the
    // server's vote messages (translated in the active language).
    virtual void cast_vote(std::size_t choice) = 0;
    virtual bool vote_shown() const = 0;
    virtual const GenericVotingModel& vote_model() const = 0;
    virtual void apply_vote_message(const network::GenericVoteMessagePacket& vote) = 0;

    // The team view of the live match as the scoreboard and kick vote read
    // it: its team names, colours, scores, locks and roster.
    virtual LiveTeamRosterSources live_team_roster_sources() const = 0;
    virtual ChangeTeamServerState team_roster_state(bool without_local_team) const = 0;

    // The kick vote menu.
    virtual ChangeTeamServerState kick_vote_roster_state() const = 0;
    virtual void open_kick_vote_select() = 0;
    virtual void refresh_kick_vote_roster() = 0;
    // Refreshes the open menu's rows and ticks it for one drawing of the game
    // view; closes it outside the game HUD of a live match.
    virtual void step_kick_vote_menu(bool live_game_hud) = 0;
    virtual void release_kick_vote(std::optional<ui::Point> pixels) = 0;
    virtual void send_kick_vote_request(const KickVoteRequest& request) = 0;
    virtual bool kick_vote_menu_open() const = 0;
    virtual const KickVoteMenuModel& kick_vote_model() const = 0;
    virtual void kick_vote_pointer_press(std::optional<ui::Point> pixels) = 0;
    virtual void kick_vote_pointer_move(std::optional<ui::Point> pixels) = 0;
    virtual void close_kick_vote_menu() = 0;
    // A server message for the menu: a refusal closes it half a second later.
    virtual void notify_kick_vote_message(std::string_view key) = 0;

    // The match's side of class selection: the team class lists and the
    // server's locks and rules.
    virtual std::vector<std::uint8_t> available_team_classes(std::uint8_t team) const = 0;
    virtual world::ClassSelectionRules class_selection_rules() const = 0;
    virtual bool class_selection_has_choices(std::uint8_t team) const = 0;
    virtual bool team_class_locked(std::uint8_t team) const = 0;
    virtual ClassSelectionAppearance class_selection_icons() const = 0;

    // The selection screens in play: whether one is on top, leaving it for
    // the world, and opening the class cards over the match.
    virtual bool in_game_selection_menu() const = 0;
    virtual void close_selection_menu_to_world() = 0;
    // The pause menu's CHANGE CLASS: the class cards of the player's team,
    // opened over the match; nothing before the roster has the player.
    virtual void open_class_selection_from_match() = 0;
    // The change-class key in play: the editor's loadout, the zombie
    // outbreak's notice, the team choice or the class cards.
    virtual void change_class_key() = 0;

    // The class-selection screen: its model, the flow that opened it, and
    // the input and configuration routed into it.
    virtual const ClassSelectionMenuModel& class_selection_model() const = 0;
    virtual const SelectionFlowFlags& selection_flow_state() const = 0;
    virtual bool class_selection_locked() const = 0;
    virtual void configure_class_selection(std::span<const std::uint8_t> classes, std::uint8_t team,
                                           std::uint8_t current_class,
                                           world::ClassSelectionRules rules, bool locked,
                                           bool in_game) = 0;
    virtual void class_selection_pointer_move(std::optional<ui::Point> pixels,
                                              std::chrono::steady_clock::time_point now) = 0;
    virtual void class_selection_pointer_press(std::optional<ui::Point> pixels) = 0;
    virtual std::optional<ClassSelectionAction> class_selection_pointer_release(
        std::optional<ui::Point> pixels) = 0;
    // The pointer forgotten: off the canvas, no press held.
    virtual void cancel_class_selection_pointer(std::chrono::steady_clock::time_point now) = 0;
    virtual void scroll_class_selection(int delta) = 0;
    virtual void class_selection_key_press(std::size_t index) = 0;
    // A digit key let go: its pick, with the menu's sound.
    virtual void class_selection_key_release(std::size_t index) = 0;
    virtual std::optional<ClassSelectionAudioCue> take_class_selection_cue() = 0;
    virtual void clear_class_selection_entry_flags() = 0;
    // The flow of the first choice after entering a match: joining, not from
    // the world, with the class cards.
    virtual void begin_joining_selection() = 0;
    // A new match's selection starts from nothing.
    virtual void reset_selection_flow() = 0;
    // The map editor's loadout in place of the class cards: at the first
    // choice, over the world (leaving goes back to the screen below), or from
    // the pause menu.
    virtual bool selection_shows_ugc_loadout() const = 0;
    virtual void show_ugc_loadout_in_place() = 0;
    virtual void show_ugc_loadout_over_world() = 0;
    virtual void show_ugc_loadout_from_pause() = 0;

    // The change-team and class choices turned into the server's packets.
    virtual void consume_change_team_action(std::optional<ChangeTeamAction> action) = 0;
    virtual void handle_class_selection_action(std::optional<ClassSelectionAction> action) = 0;
    virtual std::uint8_t automatic_team_class(std::uint8_t team) const = 0;
    virtual void submit_loadout_selection(const world::ClassSelection& selection,
                                          std::uint8_t team) = 0;
    virtual void begin_join_ticket_refresh(const world::ClassSelection& selection,
                                           std::uint8_t team) = 0;
    virtual void pump_join_ticket_refresh() = 0;

    // The change-team screen.
    // The screen's teams as the match has them now; `without_local_team`
    // gives the look of the first team choice.
    virtual void configure_change_team_menu(bool without_local_team) = 0;
    // The screen's teams as `state` has them (the design walk's full teams).
    virtual void configure_change_team_menu(const ChangeTeamServerState& state) = 0;
    virtual const ChangeTeamMenuModel& change_team_model() const = 0;
    virtual bool change_team_enabled(ChangeTeamAction action) const = 0;
    // Whether the screen shows the first team choice after joining.
    virtual bool change_team_joining() const = 0;
    virtual void change_team_pointer_press(std::optional<ui::Point> pixels) = 0;
    virtual void change_team_pointer_move(std::optional<ui::Point> pixels) = 0;
    virtual std::optional<ChangeTeamAction> change_team_pointer_release(
        std::optional<ui::Point> pixels) = 0;
    // The pointer forgotten: off the canvas, no press held.
    virtual void cancel_change_team_pointer() = 0;

    // The pause menu: its model and message, the pointer routed into it, and
    // its rows rebuilt for the match (a shown message stays for a host only).
    virtual const PauseMenuModel& pause_menu_model() const = 0;
    virtual std::optional<PauseMenuMessage> pause_message() const = 0;
    virtual void show_pause_message(PauseMenuMessage message) = 0;
    virtual void hide_pause_message() = 0;
    virtual void pause_menu_pointer_press(std::optional<ui::Point> pixels) = 0;
    virtual void pause_menu_pointer_move(std::optional<ui::Point> pixels) = 0;
    virtual std::optional<PauseMenuAction> pause_menu_pointer_release(
        std::optional<ui::Point> pixels) = 0;
    // The rows every match has, outside a live match.
    virtual void reset_pause_menu() = 0;
    virtual void rebuild_pause_menu(const PauseMenuServerState& state) = 0;

    // The parity fixtures: the chat, the vote and the end of the game shown
    // without a match.
    virtual void load_parity_chat_fixture() = 0;
    virtual void load_parity_vote_fixture() = 0;
    virtual void load_parity_endgame_fixture(bool scoreboard) = 0;

protected:
    OverlaysRoom() = default;
};

}  // namespace quarrion::frontend
