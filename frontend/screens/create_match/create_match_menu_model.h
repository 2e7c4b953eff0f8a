#pragma once
// The create-match menu: the hosted match's configuration with its mode, map
// and rule operations, the four pages with their rows, focus, scrolling and
// buttons, the lobby's players, chat and member actions, and the one-shot
// effects the frontend drains. Geometry is in whole canvas units; rectangles
// contain their top-left edge only.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "frontend/screens/create_match/create_match_configuration.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

struct CreateMatchRuleDefinition;

enum class CreateMatchPage : std::uint8_t { settings = 0, mode = 1, maps = 2, rules = 3 };

// The page's title key: "MATCH_SETTINGS", "CHOOSE_GAME_MODE", "MAPS", "RULES".
std::string_view create_match_page_title(CreateMatchPage page);

enum class CreateMatchSound : std::uint8_t { confirm = 0, back = 1, scroll = 2 };
enum class CreateMatchRoute : std::uint8_t {
    leave = 0,
    start_lobby_match = 1,
    start_local_match = 2,
    join_lobby_match = 3
};
enum class CreateMatchPlatformAction : std::uint8_t { invite_friends = 0 };

struct CreateMatchSoundEffect {
    CreateMatchSound sound = CreateMatchSound::confirm;
};
struct CreateMatchPageChangedEffect {
    CreateMatchPage from = CreateMatchPage::settings;
    CreateMatchPage to = CreateMatchPage::settings;
    bool to_settings = false;
};
struct CreateMatchConfigurationChangedEffect {
    CreateMatchConfiguration configuration;
};
struct CreateMatchRouteEffect {
    CreateMatchRoute route = CreateMatchRoute::leave;
    CreateMatchConfiguration configuration;
};
struct CreateMatchPlatformActionEffect {
    CreateMatchPlatformAction action = CreateMatchPlatformAction::invite_friends;
};
struct CreateMatchChatEffect {
    std::string text;
};
struct CreateMatchMemberEffect {
    std::uint64_t member_id = 0;
    bool kick = false;
    std::uint8_t team = 0;  // the social service's team: 2 team 1, 3 team 2, 0 none
};

// The alternatives keep this order: it is the effect's tag.
using CreateMatchEffect =
    std::variant<CreateMatchSoundEffect, CreateMatchPageChangedEffect,
                 CreateMatchConfigurationChangedEffect, CreateMatchRouteEffect,
                 CreateMatchPlatformActionEffect, CreateMatchChatEffect, CreateMatchMemberEffect>;

struct CreateMatchPlayer {
    std::uint64_t id = 0;  // 0: a member the lobby cannot address
    std::string name;
    std::string team = "TEAM_NEUTRAL";  // "TEAM1_COLOR", "TEAM2_COLOR" or "TEAM_NEUTRAL"
    bool owner = false;
    bool local = false;
    bool in_game = false;
};

struct CreateMatchChatLine {
    std::string author;  // at most 32 code points, "Player" when empty
    std::string text;    // 1 to 160 code points
};

// Its own look, not a widget state: focused is 2 and disabled 3 here.
enum class CreateMatchControlState : std::uint8_t {
    normal = 0,
    hovered = 1,
    focused = 2,
    disabled = 3
};
enum class CreateMatchRowKind : std::uint8_t {
    link = 0,
    selector = 1,
    choice = 2,
    category = 3,
    toggle = 4
};

CreateMatchControlState state_for(std::string_view key, bool enabled,
                                  const std::optional<std::string>& focused_key,
                                  const std::optional<std::string>& hovered_key);

struct CreateMatchRowPresentation {
    std::string key;
    std::string label;  // a key, or outside text marked literal
    std::string value;
    CreateMatchRowKind kind = CreateMatchRowKind::link;
    ui::Rect rect;
    ui::Rect value_rect;
    bool enabled = false;
    bool selected = false;
    bool expanded = false;
    std::uint64_t value_index = 0;
    std::uint64_t value_count = 0;
    CreateMatchControlState state = CreateMatchControlState::normal;
};

struct CreateMatchButtonPresentation {
    std::string key;
    std::string label;
    ui::Rect rect;
    bool enabled = false;
    CreateMatchControlState state = CreateMatchControlState::normal;
};

// Everything the screen draws and hit-tests, built fresh from the model.
struct CreateMatchMenuPresentation {
    CreateMatchPage page = CreateMatchPage::settings;
    std::string_view heading_key = "MATCH_LOBBY";
    std::string_view title_key = "MATCH_SETTINGS";
    ui::Rect frame_rect{25, 5, 750, 589};
    ui::Rect heading_rect{120, 25, 560, 50};
    ui::Rect players_panel_rect{56, 95, 340, 270};
    ui::Rect settings_panel_rect{400, 95, 340, 355};
    ui::Rect players_header_rect{66, 105, 320, 40};
    ui::Rect settings_header_rect{410, 105, 320, 40};
    ui::Rect lobby_name_rect{76, 111, 210, 30};
    ui::Rect team_summary_rect{56, 367, 340, 20};
    ui::Rect chat_panel_rect{56, 390, 340, 116};
    ui::Rect chat_input_rect{63, 477, 325, 24};
    ui::Rect button_panel_rect{401, 452, 340, 54};
    ui::Rect reset_rect{492, 415, 238, 28};
    ui::Rect scrollbar_rect{708, 155, 22, 285};
    ui::Rect footer_rect{54, 541, 695, 32};
    std::string lobby_name;
    std::vector<CreateMatchPlayer> players;
    std::uint64_t player_scroll = 0;
    bool member_actions = false;
    std::vector<CreateMatchChatLine> chat_lines;
    std::string chat_input;
    bool chat_focused = false;
    std::vector<CreateMatchRowPresentation> rows;
    std::vector<CreateMatchButtonPresentation> buttons;
    std::uint64_t row_scroll = 0;
    std::uint64_t maximum_scroll = 0;
    bool scrollbar_visible = false;
    bool list_framed = false;
    bool reset_visible = false;
    bool modified = false;
    std::optional<std::string> focused_key;
    std::optional<std::string> hovered_key;
};

class CreateMatchMenuModel {
public:
    static constexpr std::size_t chat_limit = 160;        // code points
    static constexpr std::size_t chat_line_limit = 32;    // lines kept
    static constexpr std::size_t chat_author_limit = 32;  // code points
    static constexpr std::size_t lobby_name_limit = 19;   // code points
    static constexpr std::uint64_t players_per_page = 8;
    // Lobby rows kept of one update; the lobby holds at most 64 members.
    static constexpr std::size_t max_players = 512;

    explicit CreateMatchMenuModel(CreateMatchConfiguration configuration = {});

    // The configuration, its mode, maps and rules.
    const CreateMatchConfiguration& configuration() const { return current; }
    // One-shot: DEFAULTS was pressed since the last call (even when every
    // option already had its default), so the screen can say it was done.
    bool take_defaults_applied() { return std::exchange(defaults_applied, false); }
    std::span<const CreateMatchCustomMap> custom_maps() const { return custom; }
    const CreateMatchModeDefinition& selected_mode() const;
    void select_mode(const CreateMatchModeDefinition& mode);
    void select_stock_map(const CreateMatchModeDefinition& mode);
    bool custom_map_valid(const CreateMatchModeDefinition& mode) const;
    std::optional<CreateMatchCustomMap> listed_custom_map(std::string_view key) const;
    void set_custom_maps(std::vector<CreateMatchCustomMap> maps);
    bool rule_available(const CreateMatchRuleDefinition& rule) const;
    bool rule_enabled(const CreateMatchRuleDefinition& rule) const;
    std::string resolved_rule_value(const CreateMatchRuleDefinition& rule) const;
    std::string playlist_default_value(const CreateMatchRuleDefinition& rule) const;
    bool set_rule_value(std::string_view key, std::string_view value);
    // The lobby owner's configuration; queues nothing.
    void apply_authoritative_configuration(CreateMatchConfiguration incoming);
    void emit_configuration_changed();

    // Pages, rows and focus.
    CreateMatchPage page() const { return current_page; }
    std::uint64_t visible_capacity() const;
    std::vector<std::string> expanded_row_keys() const;
    std::uint64_t maximum_scroll() const;
    std::uint64_t row_scroll() const { return scroll; }
    const std::optional<std::string>& focused_key() const { return focused; }
    const std::optional<std::string>& hovered_key() const { return hovered; }
    bool category_expanded(std::string_view key) const;
    bool open_page(CreateMatchPage page);
    bool activate_back();
    bool activate_done();
    bool activate_local_game();
    void activate_defaults();
    bool activate_row(std::string_view key);
    bool adjust_row(std::string_view key, int delta);
    bool set_category_expanded(std::string_view key, bool expanded);
    bool set_focus(std::string_view key);
    bool activate_focused();
    void repair_focus(bool reveal);
    void reveal_focus();
    void clamp_scroll();
    bool set_scroll(std::uint64_t value);
    // Positive steps scroll toward the first row.
    bool mouse_wheel(int steps);
    bool handle(ui::InputEvent event);
    CreateMatchMenuPresentation presentation() const;

    // The pointer, in whole canvas units; no point clears hover, press and drag.
    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    void pointer_release(ui::Point point);
    void scroll_from_pointer(ui::Point point);

    // The lobby.
    void set_players(std::vector<CreateMatchPlayer> players);
    const std::vector<CreateMatchPlayer>& players() const { return lobby_players; }
    std::uint64_t player_scroll() const { return first_player; }
    const std::string& lobby_name() const { return name; }
    bool set_lobby_name(std::string name);
    void set_host_authority(bool authority) { host = authority; }
    bool host_authority() const { return host; }
    void set_match_join_available(bool available, bool busy);
    bool match_join_available() const { return join_available; }
    void set_member_management_enabled(bool enabled) { member_management = enabled; }
    bool request_member_action(std::uint64_t member_id, bool kick);

    // The lobby chat's input line.
    bool chat_focused() const { return chat_focus; }
    std::string_view chat_input() const { return chat_text; }
    bool append_chat_text(std::string_view text);
    bool erase_chat_code_point();
    bool submit_chat();
    void cancel_chat();
    void set_chat_lines(std::vector<CreateMatchChatLine> lines);
    const std::vector<CreateMatchChatLine>& chat_lines() const { return chat; }

    // For the frontend's own effects (tests, the lobby glue) on the same queue.
    void queue_effect(CreateMatchEffect effect) { effects.push_back(std::move(effect)); }
    std::vector<CreateMatchEffect> take_effects();

private:
    std::vector<std::string> focus_ring(const CreateMatchMenuPresentation& view) const;
    bool move_focus(int direction);
    void show_page(CreateMatchPage page);
    void queue_sound(CreateMatchSound sound);
    void press_button(std::string_view key);
    bool activate_map_row(std::string_view key);
    bool activate_rule_row(std::string_view key);
    bool adjust_setting(std::string_view key, int delta);
    void append_row_presentation(CreateMatchMenuPresentation& view, std::string key,
                                 std::int32_t top, std::int32_t width) const;
    void append_button_presentations(CreateMatchMenuPresentation& view) const;

    CreateMatchConfiguration defaults;
    bool defaults_applied = false;
    CreateMatchConfiguration current;
    std::vector<CreateMatchCustomMap> custom;
    CreateMatchPage current_page = CreateMatchPage::settings;
    CreateMatchPage previous_page = CreateMatchPage::settings;
    std::map<std::string, bool, std::less<>> expanded_categories;
    std::uint64_t scroll = 0;
    std::optional<std::string> focused;
    std::optional<std::string> hovered;
    bool scrollbar_dragging = false;

    std::string name = "Private Match";
    std::vector<CreateMatchPlayer> lobby_players;
    std::uint64_t first_player = 0;
    bool member_management = false;
    std::optional<std::string> pressed_member_key;
    bool host = true;
    bool join_available = false;
    bool join_busy = false;
    std::vector<CreateMatchChatLine> chat;
    std::string chat_text;
    bool chat_focus = false;
    std::vector<CreateMatchEffect> effects;
};

}  // namespace quarrion::frontend
