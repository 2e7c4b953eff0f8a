/*
 * Turns input events, pointer positions, chat text and lobby updates into menu state, a snapshot
 * to draw from and a queue of effects. CreateMatchMenuModel holds the state; presentation() is
 * const and hands out a separate value. Requests such as a route, a chat message or a member
 * action have their own effect structs, gathered in one variant so that a single vector keeps them
 * in order. The owner collects them with take_effects(). Rows and buttons are identified by string
 * keys rather than by index.
 */
#pragma once
// The create-match menu: the hosted match's configuration, the four pages
// with their rows, focus, scrolling and buttons, the lobby's players, chat and
// member actions, and the one-shot effects the frontend drains. Geometry is
// in whole canvas units; rectangles contain their top-left edge only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

enum class CreateMatchPrivacy : std::uint8_t { invite = 0, friends = 1, open = 2 };

// The model holds two of these, defaults and current, and effects carry whole copies.
struct CreateMatchConfiguration {
    std::uint16_t mode = 2;
    std::uint16_t retail_playlist = 9;
    std::uint16_t players = 12;
    std::uint16_t match_minutes = 15;
    std::uint16_t bots = 0;
    std::string bot_difficulty = "mixed";
    std::uint16_t server_port = 27015;
    std::string map = "AncientEgypt";
    // Equal contents compare equal whatever the insertion order. An entry that merely spells out a
    // rule's default value still makes the configuration differ from one without that entry.
    std::map<std::string, std::string> rule_overrides;
    CreateMatchPrivacy privacy = CreateMatchPrivacy::open;
    // Defaulted, so it compares every field, and a field added later joins in by itself provided
    // its type has ==.
    friend bool operator==(const CreateMatchConfiguration&,
                           const CreateMatchConfiguration&) = default;
};

enum class CreateMatchPage : std::uint8_t { settings = 0, mode = 1, maps = 2, rules = 3 };

struct CreateMatchSoundEffect {
    std::uint8_t cue = 0;  // 0 confirm, 1 back, 2 scroll
};
struct CreateMatchPageChangedEffect {
    CreateMatchPage left = CreateMatchPage::settings;
    CreateMatchPage opened = CreateMatchPage::settings;
    bool opened_first_page = false;
};
struct CreateMatchConfigurationChangedEffect {
    // A full copy, so an effect waiting in the queue keeps the values it was given even if the
    // model's configuration changes again before it is drained.
    CreateMatchConfiguration configuration;
};
// 0 back, 1 start the online lobby's match, 2 a local match, 3 join the
// lobby's running match.
struct CreateMatchRouteEffect {
    // Zero is a real route, back, so a default-built effect already asks for something; set this
    // explicitly for the others.
    std::uint8_t route = 0;
    CreateMatchConfiguration configuration;
};
struct CreateMatchPlatformActionEffect {
    std::uint8_t action = 0;  // 0 invite friends
};
struct CreateMatchChatEffect {
    std::string text;
};
struct CreateMatchMemberEffect {
    std::uint64_t member_id = 0;
    bool kick = false;
    // A number here, while CreateMatchPlayer::team is a string, so passing a team from one to the
    // other needs a translation.
    std::uint8_t team = 0;  // the social service's team: 2 team 1, 3 team 2, 0 none
};

using CreateMatchEffect =
    std::variant<CreateMatchSoundEffect, CreateMatchPageChangedEffect,
                 CreateMatchConfigurationChangedEffect, CreateMatchRouteEffect,
                 CreateMatchPlatformActionEffect, CreateMatchChatEffect, CreateMatchMemberEffect>;

struct CreateMatchPlayer {
    std::uint64_t id = 0;
    std::string name;
    std::string team = "TEAM_NEUTRAL";  // "TEAM1_COLOR", "TEAM2_COLOR" or "TEAM_NEUTRAL"
    bool owner = false;
    bool local = false;
    bool in_game = false;
};

struct CreateMatchChatLine {
    std::string author;
    std::string text;
};

// A control has exactly one of these at a time, so code that fills it in must choose when a
// control is both hovered and focused.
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

struct CreateMatchRowPresentation {
    std::string key;
    CreateMatchRowKind kind = CreateMatchRowKind::link;
    ui::Rect rect;
    ui::Rect value_rect;
    // Separate from state, which has its own disabled value: a default row is not enabled here yet
    // normal there, so set both.
    bool enabled = false;
    CreateMatchControlState state = CreateMatchControlState::normal;
};

struct CreateMatchButtonPresentation {
    std::string key;
    std::string label;
    ui::Rect rect;
    bool enabled = false;
    CreateMatchControlState state = CreateMatchControlState::normal;
};

// What the current page shows and hit-tests against; the frontend keeps one
// between frames.
struct CreateMatchMenuPresentation {
    CreateMatchPage page = CreateMatchPage::settings;
    ui::Rect chat_input_rect{63, 477, 325, 24};
    // Left, top, width and height: with the far edges excluded it covers x 708 to 729 and y 155 to
    // 439.
    ui::Rect scrollbar_rect{708, 155, 22, 285};
    std::string lobby_name;
    std::vector<CreateMatchPlayer> players;
    std::uint64_t player_scroll = 0;
    std::vector<CreateMatchChatLine> chat_lines;
    std::string chat_input;
    bool chat_focused = false;
    std::vector<CreateMatchRowPresentation> rows;
    std::vector<CreateMatchButtonPresentation> buttons;
    // Unsigned like maximum_scroll, so subtracting past zero would wrap to a huge value instead of
    // going negative.
    std::uint64_t row_scroll = 0;
    std::uint64_t maximum_scroll = 0;
    bool scrollbar_visible = false;
    // An owned copy of the key, or empty when nothing has focus. Being a key and not an index, it
    // still names the same control when rows scroll.
    std::optional<std::string> focused_key;
    std::optional<std::string> hovered_key;
};

class CreateMatchMenuModel {
public:
    // Code points are not bytes: in UTF-8 one takes up to four, so 160 of them can fill 640 bytes,
    // and std::string::size() is not the measure to check against this limit.
    static constexpr std::size_t chat_limit = 160;        // code points
    static constexpr std::size_t chat_line_limit = 32;    // lines kept
    static constexpr std::size_t chat_author_limit = 32;  // code points
    static constexpr std::size_t lobby_name_limit = 19;   // code points
    static constexpr std::uint64_t players_per_page = 8;

    explicit CreateMatchMenuModel(CreateMatchConfiguration configuration = {});

    // Pages, rows and focus.
    CreateMatchPage page() const { return current_page; }
    // Refers to the live configuration, so copy it if the values must outlast a later change.
    const CreateMatchConfiguration& configuration() const { return current; }
    std::uint64_t visible_capacity() const;
    std::vector<std::string> expanded_row_keys() const;
    std::uint64_t maximum_scroll() const;
    std::uint64_t row_scroll() const { return scroll; }
    const std::optional<std::string>& focused_key() const { return focused; }
    const std::optional<std::string>& hovered_key() const { return hovered; }
    bool open_page(CreateMatchPage page);
    bool activate_back();
    bool activate_done();
    bool activate_local_game();
    void activate_defaults();
    bool activate_row(std::string_view key);
    bool adjust_row(std::string_view key, int delta);
    bool set_focus(std::string_view key);
    bool activate_focused();
    bool set_scroll(std::uint64_t value);
    // Positive steps scroll toward the first row.
    bool mouse_wheel(int steps);
    bool handle(ui::InputEvent event);
    // A snapshot by value: it does not follow later changes to the model, so ask again after input
    // or lobby updates before hit-testing or drawing.
    CreateMatchMenuPresentation presentation() const;

    // The pointer, in whole canvas units; no point clears hover, press and drag.
    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    // Takes a real point, unlike the two above; a pointer that has left the canvas is reported
    // through them with an empty optional.
    void pointer_release(ui::Point point);

    // The lobby.
    void set_players(std::vector<CreateMatchPlayer> players);
    const std::vector<CreateMatchPlayer>& players() const { return lobby_players; }
    std::uint64_t player_scroll() const { return first_player; }
    const std::string& lobby_name() const { return name; }
    bool set_lobby_name(std::string name);
    // Stores the flag and nothing else: no effect is queued and focus is not repaired here.
    void set_host_authority(bool authority) { host = authority; }
    bool host_authority() const { return host; }
    void set_match_join_available(bool available, bool busy);
    // Reports availability alone; the busy flag passed along with it is not visible through this
    // getter.
    bool match_join_available() const { return join_available; }
    void set_member_management_enabled(bool enabled) { member_management = enabled; }
    bool request_member_action(std::uint64_t member_id, bool kick);
    // Replaces the whole list but leaves the configuration alone, so the chosen map stays even
    // when the new list lacks it.
    void set_custom_maps(std::vector<std::string> maps) { custom = std::move(maps); }
    const std::vector<std::string>& custom_maps() const { return custom; }

    // The lobby chat's input line.
    bool chat_focused() const { return chat_focus; }
    // A view into the model's own string; editing the chat text can invalidate it, so copy it to
    // keep it.
    std::string_view chat_input() const { return chat_text; }
    bool append_chat_text(std::string_view text);
    bool erase_chat_code_point();
    bool submit_chat();
    void cancel_chat();
    void set_chat_lines(std::vector<CreateMatchChatLine> lines);
    const std::vector<CreateMatchChatLine>& chat_lines() const { return chat; }

    // Public, so outside code can add to the same queue; the effect goes behind those already
    // waiting.
    void queue_effect(CreateMatchEffect effect) { effects.push_back(std::move(effect)); }
    std::vector<CreateMatchEffect> take_effects();

private:
    // Works from a presentation passed in, so that snapshot has to be built from the current state
    // first.
    std::vector<std::string> focus_ring(const CreateMatchMenuPresentation& view) const;
    void repair_focus(bool reveal);
    void reveal_focus();
    void clamp_scroll();
    bool move_focus(int direction);
    void show_page(CreateMatchPage page);
    void emit_configuration_changed();
    void press_button(std::string_view key);
    void scroll_from_pointer(ui::Point point);

    CreateMatchConfiguration defaults;
    CreateMatchConfiguration current;
    CreateMatchPage current_page = CreateMatchPage::settings;
    CreateMatchPage previous_page = CreateMatchPage::settings;
    std::uint64_t scroll = 0;
    std::optional<std::string> focused;
    std::optional<std::string> hovered;
    bool scrollbar_dragging = false;

    std::string name = "Private Match";
    std::vector<CreateMatchPlayer> lobby_players;
    std::uint64_t first_player = 0;
    bool member_management = false;
    std::optional<std::string> pressed_member_key;
    // A new model acts as host until set_host_authority(false) is called.
    bool host = true;
    bool join_available = false;
    bool join_busy = false;
    std::vector<CreateMatchChatLine> chat;
    std::string chat_text;
    bool chat_focus = false;
    std::vector<std::string> custom;
    // Oldest first. Queuing sets no upper bound, so the vector grows until it is drained.
    std::vector<CreateMatchEffect> effects;
};

}  // namespace quarrion::frontend
