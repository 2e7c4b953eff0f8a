/*
 * Holds the state of the in-match menus, chat, votes, one-time helps and end-of-game results
 * behind the OverlaysRoom interface. Input and drawing arrive through the screen_ functions, which
 * choose by screen and pass on to the menu that is up. The menus are models kept here as private
 * members; a finished pointer choice comes back as an optional action, and a second step turns it
 * into packets, sounds and navigation. selection_flow ties the team choice to the class choice: it
 * tells whether the player is joining or changing, and where Back leads.
 */
#pragma once
// The overlays room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through overlays_room.h, whose notes tell what each function does.
#include "frontend/shell/overlays/overlays_room.h"

namespace quarrion::frontend {

class OverlaysRoomImpl final : public OverlaysRoom {
public:
    explicit OverlaysRoomImpl(OverlaysServices services);
    // Several functions return references to the models held here, change_team_model() and
    // pause_menu_model() among them. A copied room would carry a second set of menus and flow
    // flags that drifts apart from the one those references show.
    OverlaysRoomImpl(const OverlaysRoomImpl&) = delete;
    OverlaysRoomImpl& operator=(const OverlaysRoomImpl&) = delete;
    ~OverlaysRoomImpl() override;

    OverlaysRoomView view() const override;
    // The class cards, the team choice, the game view and the pause menu.
    std::span<const FrontendScreen> owned_screens() const override;
    // Const, because drawing must not move a menu on: the models change in the input functions.
    // The class cards are built with the current time, so two calls with the same state may give
    // different lists.
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    // The click count is part of the interface, but the definition leaves it unnamed and unused: a
    // double click acts as two plain releases.
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    // False hands the event back to the shell, and that happens for a Back press alone. Everything
    // else returns true, even on a screen that does nothing with it.
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;
    // ScreenKey::taken stops the key here, and ScreenKey::onward lets it go on to whatever handles
    // keys next. A digit that names a disabled team is still taken, so it cannot fall through to
    // another binding.
    ScreenKey screen_key_down(FrontendScreen screen, const platform::WindowEvent& event) override;
    bool screen_key_up(FrontendScreen screen, const platform::WindowEvent& event) override;
    // Takes no screen, so it has to be right whichever one is up: it cancels the pointer in both
    // the class cards and the team choice. The pause menu and the kick vote are left as they are.
    void screen_pointer_cancel(std::chrono::steady_clock::time_point now) override;
    void tick_hud_overlays(double period_seconds) override;
    void play_hud_sounds() override;
    void sync_minimap_hud_state() override;
    void announce_kill_action(const network::KillActionPacket& packet,
                              const network::RemotePlayerReplica& victim,
                              const network::RemotePlayerReplica* killer) override;
    void show_retail_help(std::span<const std::string_view> keys, double delay_seconds) override;
    void show_retail_help(const std::vector<std::string>& keys, double delay_seconds) override;
    void toggle_tool_help(bool ugc_editing) override;
    void advance_ugc_help(double period_seconds) override;
    // Meant to be called again and again: it compares the present state with select_ready_said and
    // writes to the log when the state turns ready, not on each call.
    void note_select_ready() override;
    void show_death_class_change_hint(std::uint8_t respawn_seconds) override;
    bool match_results_shown() const override;
    const MatchResultsModel& match_results_model() const override;
    void observe_team_score(std::uint8_t team, std::int32_t score) override;
    void apply_game_stats(const network::GameStatsPacket& stats,
                          const network::Protocol168Roster& roster) override;
    void apply_rank_ups(const network::RankUpsPacket& ranks) override;
    void apply_results_text(const network::ShowTextMessagePacket& text) override;
    void show_match_results() override;
    void show_results_of_ended_map() override;
    void forget_match_results() override;
    void close_overlays_at_map_end(int winner) override;
    bool results_preview_frozen() const override;
    const std::optional<ParityEndgameFixture>& endgame_fixture() const override;
    std::size_t results_camera() const override;
    double results_camera_time() const override;
    void next_results_camera(std::size_t cameras) override;
    ui::PixelExtent world_label_viewport() const override;
    std::optional<WorldAnchorTrack::View> in_world_view(ui::PixelExtent viewport) const override;
    void anchor_last_command(ui::DrawList& list, const world::Vec3& position,
                             std::uint32_t anchor_id, const WorldAnchorTrack::View& view) override;
    void append_world_labels_before_hud(ui::DrawList& list) override;
    void append_objective_indicators(
        ui::DrawList& list, ui::PixelExtent viewport, std::uint8_t local_team,
        std::span<const ObjectiveIndicatorZone> zones,
        std::span<const network::MinimapBillboardPacket> billboards) override;
    void append_timed_explosive_labels(ui::DrawList& list, ui::PixelExtent viewport,
                                       std::optional<std::uint8_t> local_team) override;
    void append_player_name_labels(ui::DrawList& list) override;
    void begin_chat(ChatChannel channel) override;
    void close_chat(bool send) override;
    bool chat_open() const override;
    const GameChatModel& chat_model() const override;
    void append_chat_text(std::string_view text) override;
    void erase_chat_code_point() override;
    void add_chat_line(std::string text, ui::ColorRgba8 color) override;
    void add_chat_player_message(std::string name, ui::ColorRgba8 name_color, std::string message,
                                 bool team, std::uint8_t style) override;
    PacketSink live_packet_sink() override;
    void cast_vote(std::size_t choice) override;
    bool vote_shown() const override;
    const GenericVotingModel& vote_model() const override;
    void apply_vote_message(const network::GenericVoteMessagePacket& vote) override;
    LiveTeamRosterSources live_team_roster_sources() const override;
    ChangeTeamServerState team_roster_state(bool without_local_team) const override;
    ChangeTeamServerState kick_vote_roster_state() const override;
    void open_kick_vote_select() override;
    void refresh_kick_vote_roster() override;
    void step_kick_vote_menu(bool live_game_hud) override;
    void release_kick_vote(std::optional<ui::Point> pixels) override;
    void send_kick_vote_request(const KickVoteRequest& request) override;
    bool kick_vote_menu_open() const override;
    const KickVoteMenuModel& kick_vote_model() const override;
    void kick_vote_pointer_press(std::optional<ui::Point> pixels) override;
    void kick_vote_pointer_move(std::optional<ui::Point> pixels) override;
    void close_kick_vote_menu() override;
    void notify_kick_vote_message(std::string_view key) override;
    std::vector<std::uint8_t> available_team_classes(std::uint8_t team) const override;
    world::ClassSelectionRules class_selection_rules() const override;
    bool class_selection_has_choices(std::uint8_t team) const override;
    bool team_class_locked(std::uint8_t team) const override;
    ClassSelectionAppearance class_selection_icons() const override;
    bool in_game_selection_menu() const override;
    void close_selection_menu_to_world() override;
    void open_class_selection_from_match() override;
    void change_class_key() override;
    const ClassSelectionMenuModel& class_selection_model() const override;
    const SelectionFlowFlags& selection_flow_state() const override;
    bool class_selection_locked() const override;
    void configure_class_selection(std::span<const std::uint8_t> classes, std::uint8_t team,
                                   std::uint8_t current_class, world::ClassSelectionRules rules,
                                   bool locked, bool in_game) override;
    void class_selection_pointer_move(std::optional<ui::Point> pixels,
                                      std::chrono::steady_clock::time_point now) override;
    void class_selection_pointer_press(std::optional<ui::Point> pixels) override;
    std::optional<ClassSelectionAction> class_selection_pointer_release(
        std::optional<ui::Point> pixels) override;
    void cancel_class_selection_pointer(std::chrono::steady_clock::time_point now) override;
    void scroll_class_selection(int delta) override;
    void class_selection_key_press(std::size_t index) override;
    void class_selection_key_release(std::size_t index) override;
    // Also serves to throw a cue away. When a release yields an action, screen_pointer_release
    // calls this and ignores the result, because the action brings its own sound.
    std::optional<ClassSelectionAudioCue> take_class_selection_cue() override;
    void clear_class_selection_entry_flags() override;
    void begin_joining_selection() override;
    void reset_selection_flow() override;
    bool selection_shows_ugc_loadout() const override;
    void show_ugc_loadout_in_place() override;
    void show_ugc_loadout_over_world() override;
    void show_ugc_loadout_from_pause() override;
    // Takes the optional as change_team_pointer_release returns it; an empty one does nothing, so
    // callers need not test first. Digit keys reach it too, but they must ask change_team_enabled
    // themselves, since it is not asked again inside.
    void consume_change_team_action(std::optional<ChangeTeamAction> action) override;
    void handle_class_selection_action(std::optional<ClassSelectionAction> action) override;
    // Not a pure lookup, though const: when several classes are on offer the answer is drawn at
    // random, so two calls may differ. Call it once and keep the result.
    std::uint8_t automatic_team_class(std::uint8_t team) const override;
    // Covers both the first join and a change in play, told apart by selection_flow and not by an
    // argument. Set the flow flags before calling. On a join, the team chosen earlier and kept in
    // the flow wins over the team passed here.
    void submit_loadout_selection(const world::ClassSelection& selection,
                                  std::uint8_t team) override;
    void begin_join_ticket_refresh(const world::ClassSelection& selection,
                                   std::uint8_t team) override;
    // Has to be called regularly while a refresh is out. The waiting choice is sent from here, so
    // without these calls the player stays on the class cards.
    void pump_join_ticket_refresh() override;
    void configure_change_team_menu(bool without_local_team) override;
    // The bool overload gathers the roster itself and ends here, so both ways of filling the menu
    // go through one configure call.
    void configure_change_team_menu(const ChangeTeamServerState& state) override;
    const ChangeTeamMenuModel& change_team_model() const override;
    bool change_team_enabled(ChangeTeamAction action) const override;
    bool change_team_joining() const override;
    void change_team_pointer_press(std::optional<ui::Point> pixels) override;
    void change_team_pointer_move(std::optional<ui::Point> pixels) override;
    std::optional<ChangeTeamAction> change_team_pointer_release(
        std::optional<ui::Point> pixels) override;
    void cancel_change_team_pointer() override;
    const PauseMenuModel& pause_menu_model() const override;
    std::optional<PauseMenuMessage> pause_message() const override;
    void show_pause_message(PauseMenuMessage message) override;
    void hide_pause_message() override;
    void pause_menu_pointer_press(std::optional<ui::Point> pixels) override;
    void pause_menu_pointer_move(std::optional<ui::Point> pixels) override;
    std::optional<PauseMenuAction> pause_menu_pointer_release(
        std::optional<ui::Point> pixels) override;
    // Puts a default-built model in place, which loses the message and the environment.
    // rebuild_pause_menu is the one that can carry a message over.
    void reset_pause_menu() override;
    void rebuild_pause_menu(const PauseMenuServerState& state) override;
    void load_parity_chat_fixture() override;
    void load_parity_vote_fixture() override;
    void load_parity_endgame_fixture(bool scoreboard) override;

private:
    // What a team or class choice was refused for, or waits on, said on the
    // screen the player is on; an empty text ends a wait said under a menu.
    void say_on_choice_screen(std::string text);
    // A world is on with no server behind it: the player's chat stays here.
    bool offline_world() const;

    // The way out of the room: the connection, navigation, sound, identity and loadout are all
    // reached through it. It is written through as well: a team change that cannot be queued sets
    // last_error, and a refreshed ticket changes live_match.
    OverlaysServices services_;

    // The chat and its captions.
    GameChatModel chat;
    GameChatPresentation chat_presentation;
    // The map vote.
    GenericVotingModel votes;
    // The kick vote menu and when it was last drawn.
    KickVoteMenuModel kick_vote_menu;
    std::optional<std::chrono::steady_clock::time_point> kick_vote_drawn_at;
    // The end-of-game results; the frozen end-of-game preview and its
    // fixture; the results camera.
    MatchResultsModel match_results;
    bool results_fixture = false;  // never cleared: the end-of-game preview stays frozen
    std::optional<ParityEndgameFixture> parity_endgame;
    bool parity_scoreboard = false;
    std::size_t results_camera_index = 0;
    double results_camera_timer = 0.0;  // seconds
    // The in-match menus.
    PauseMenuModel pause_menu{{true, true, true, true, false, false, false, false, false, {}, {}}};
    // Its state.joining tells a first join from a change in play while the team is being chosen.
    // consume_change_team_action reads it there and copies it to selection_flow, which the class
    // choice goes by. Configure the menu before showing its screen, or the wrong branch is taken.
    ChangeTeamMenuModel change_team_menu;
    // Configured with the team and its classes before the cards are shown. On confirm, selection()
    // and team() are read from here, so the model must still be the one the player saw. It may
    // hold an older team while the UGC loadout stands in its place.
    ClassSelectionMenuModel class_selection_menu;
    // The class selection's entry flags.
    bool class_selection_from_match = false;
    // While set, the ClassSelection screen belongs to the loadout room: drawing, pointer, wheel
    // and menu input go there, and digits no longer pick a class. Navigation still reports
    // ClassSelection, so code that tests the screen alone must test this too. Leaving for the game
    // view by a choice clears it, or the next visit would open on the wrong contents.
    bool class_selection_ugc_loadout = false;
    // The braces start all three as false; without them the array would hold indeterminate values.
    std::array<bool, 3> class_selection_entry_flags{};
    // Whether this visit to the class cards has said that its SELECT is
    // drawn pressable.
    bool select_ready_said = false;
    // How the selection screens were reached.
    SelectionFlowFlags selection_flow;
    // The map editor's tool help: dismissed by the player, its hint showing,
    // and the tool it remembers.
    bool ugc_help_dismissed = false;
    bool ugc_hint_showing = false;
    // The match's one-time helps: the welcome and the hover help, and how
    // long the builder has hovered (seconds).
    bool ugc_welcome_shown = false;
    bool ugc_hover_help_shown = false;
    double ugc_hover_seconds = 0.0;
    // remembered is separate from tool because tool starts at 0: with remembered false the 0 is
    // just the starting value, and with it true the 0 counts as a stored tool.
    struct UgcHelpTool {
        std::uint8_t tool = 0;
        bool construct_step = false;
        bool remembered = false;
    };
    UgcHelpTool ugc_help_tool;
};

}  // namespace quarrion::frontend
