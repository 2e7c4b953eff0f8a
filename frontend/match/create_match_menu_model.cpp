/*
 * Holds the state of a lobby and match setup menu and turns keys, pointer and chat input into
 * changes of that state. Nothing is carried out directly: sounds, routes, page changes, member
 * actions and chat lines are queued as effects, which the owner collects with take_effects.
 * presentation builds a fresh view from the state, and the pointer and focus code works on the
 * same view, so what can be hit matches what is described. Settings rows change a configuration
 * that only the host may edit, and each change is reported whole.
 */
#include "frontend/match/create_match_menu_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>
#include <utility>

#include "core/utf8.h"
#include "frontend/match/overlay_text.h"

namespace quarrion::frontend {

namespace {

// The rows of the settings page in display order. The strings double as the keys that activate_row
// and adjust_row compare with, so a renamed key must change there too.
constexpr std::array<std::string_view, 9> setting_keys{
    "PRIVACY",    "PLAYLIST", "MAX_PLAYERS",    "MATCH_LENGTH", "MAP_ROTATION_FILENAME",
    "GAME_RULES", "BOTS",     "BOT_DIFFICULTY", "SERVER_PORT"};
constexpr std::array<std::string_view, 10> mode_tokens{"ctf", "cctf", "dem", "dia", "mh",
                                                       "oc",  "tdm",  "tc",  "vip", "zom"};
// The number lists are ascending, since step takes the neighbour as the next smaller or larger
// value. The smallest player count must stay at least 2, because adjust_row subtracts 2 from it.
constexpr std::array<std::uint16_t, 12> player_counts{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24};
constexpr std::array<std::uint16_t, 13> match_lengths{5,  10, 15, 20, 25, 30, 35,
                                                      40, 45, 50, 55, 60, 90};
// Must stay sorted: adjust_row uses the entries below the player count as a prefix of this list.
constexpr std::array<std::uint16_t, 13> bot_counts{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24};
constexpr std::array<std::uint16_t, 4> server_ports{27015, 32887, 38886, 40000};
constexpr std::array<std::string_view, 4> bot_difficulties{"casual", "normal", "hard", "mixed"};

// Numbers carried by CreateMatchSoundEffect. The scroll cue also accompanies a changed setting
// value.
constexpr std::uint8_t confirm_cue = 0;
constexpr std::uint8_t back_cue = 1;
constexpr std::uint8_t scroll_cue = 2;

// Links open another page instead of stepping a value, so presentation keeps them enabled for
// guests as well.
bool is_link(std::string_view key) {
    return key == "PLAYLIST" || key == "MAP_ROTATION_FILENAME" || key == "GAME_RULES";
}

// True when the whole text is valid UTF-8 of at most limit code points; otherwise the accepted
// prefix is shorter than the text.
bool valid_text(std::string_view text, std::uint64_t limit) {
    return core::utf8_code_point_prefix_length(text, limit) == text.size();
}

// One step through a list; a value missing from it counts as its first entry.
template <typename T>
std::optional<T> step(std::span<const T> list, const T& value, int delta) {
    // Only the sign of delta counts, and the ends do not wrap: among the match lengths 60 goes up
    // to 90, and a further step up gives nullopt. An unlisted 7 counts as 5, so a step up gives
    // 10.
    std::size_t index = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) index = i;
    if (delta < 0) {
        if (index == 0) return std::nullopt;
        return list[index - 1];
    }
    if (index + 1 >= list.size()) return std::nullopt;
    return list[index + 1];
}

CreateMatchControlState state_for(std::string_view key, bool enabled,
                                  const std::optional<std::string>& focused,
                                  const std::optional<std::string>& hovered) {
    // The order sets the precedence: a disabled control shows neither hover nor focus, and hover
    // hides focus.
    if (!enabled) return CreateMatchControlState::disabled;
    if (hovered == key) return CreateMatchControlState::hovered;
    if (focused == key) return CreateMatchControlState::focused;
    return CreateMatchControlState::normal;
}

std::string member_key(std::string_view prefix, std::uint64_t id) {
    // The largest 64-bit id has 20 digits, so 24 characters always hold it and the conversion
    // cannot fail.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), id).ptr;
    return std::string(prefix) + std::string(digits.data(), end);
}

}  // namespace

CreateMatchMenuModel::CreateMatchMenuModel(CreateMatchConfiguration configuration)
    : defaults(configuration), current(std::move(configuration)) {
    // Puts the focus on the first row if the page has rows, so keyboard input has somewhere to
    // start.
    repair_focus(true);
}

// How many rows fit at once. It has to agree with the row heights in presentation: ten rows of 26
// from y = 155 end at 415, six settings rows on a pitch of 34 end at 357.
std::uint64_t CreateMatchMenuModel::visible_capacity() const {
    switch (current_page) {
        case CreateMatchPage::mode:
        case CreateMatchPage::maps:
            return 10;
        case CreateMatchPage::rules:
            return 9;
        default:
            return 6;
    }
}

std::vector<std::string> CreateMatchMenuModel::expanded_row_keys() const {
    // The maps and rules pages list the map and rule catalogues of the
    // selected mode; until those are joined here they have no rows.
    switch (current_page) {
        case CreateMatchPage::settings:
            return {setting_keys.begin(), setting_keys.end()};
        case CreateMatchPage::mode:
            return {mode_tokens.begin(), mode_tokens.end()};
        default:
            return {};
    }
}

std::uint64_t CreateMatchMenuModel::maximum_scroll() const {
    const std::uint64_t rows = expanded_row_keys().size();
    // The comparison guards the unsigned subtraction when all rows fit. The nine settings rows
    // with six visible give 3, the ten modes with ten visible give 0.
    return rows > visible_capacity() ? rows - visible_capacity() : 0;
}

void CreateMatchMenuModel::clamp_scroll() {
    scroll = std::min(scroll, maximum_scroll());
}

// The one place where scrolling makes a sound, and only when the position really changes, so
// dragging within one row stays silent. Values past the end are clamped, but callers must not pass
// a wrapped negative.
bool CreateMatchMenuModel::set_scroll(std::uint64_t value) {
    value = std::min(value, maximum_scroll());
    if (value == scroll) return false;
    scroll = value;
    effects.emplace_back(CreateMatchSoundEffect{scroll_cue});
    return true;
}

bool CreateMatchMenuModel::mouse_wheel(int steps) {
    if (steps == 0) return false;
    // Positive steps move towards the top. The sum is signed so that overshooting can be clamped:
    // from row 1, three steps give -2, which becomes 0.
    const std::int64_t target = static_cast<std::int64_t>(scroll) - steps;
    return set_scroll(static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(target, 0, static_cast<std::int64_t>(maximum_scroll()))));
}

// Builds the view from the present state without changing it. Several input methods call it for
// hit tests, so a rectangle moved here moves its clickable area too.
CreateMatchMenuPresentation CreateMatchMenuModel::presentation() const {
    CreateMatchMenuPresentation view;
    view.page = current_page;
    if (current_page == CreateMatchPage::rules) view.scrollbar_rect.height = 255;
    view.lobby_name = name;
    view.players = lobby_players;
    view.player_scroll = first_player;
    view.chat_lines = chat;
    view.chat_input = chat_text;
    view.chat_focused = chat_focus;
    view.row_scroll = scroll;
    view.maximum_scroll = maximum_scroll();
    view.scrollbar_visible = view.maximum_scroll != 0;
    view.focused_key = focused;
    view.hovered_key = hovered;

    const std::vector<std::string> keys = expanded_row_keys();
    const std::uint64_t end = std::min<std::uint64_t>(scroll + visible_capacity(), keys.size());
    // Rows give up 32 units of width when the scrollbar is shown.
    const std::int32_t width = view.scrollbar_visible ? 288 : 320;
    std::int32_t y = 155;
    for (std::uint64_t i = scroll; i < end; ++i) {
        CreateMatchRowPresentation row;
        row.key = keys[i];
        // Rows that change a value belong to the host; guests see them disabled.
        row.enabled = host;
        if (current_page == CreateMatchPage::settings) {
            row.kind = is_link(row.key) ? CreateMatchRowKind::link : CreateMatchRowKind::selector;
            // Guests may still open the linked pages, whose choice rows remain disabled for them.
            if (is_link(row.key)) row.enabled = true;
            row.rect = {410, y, width, 32};
            row.value_rect = view.scrollbar_visible ? ui::Rect{534, y + 4, 150, 24}
                                                    : ui::Rect{544, y + 4, 172, 24};
            y += 34;
        } else {
            row.kind = CreateMatchRowKind::choice;
            row.rect = {410, y, width, 26};
            row.value_rect = row.rect;
            y += 26;
        }
        // Computed once enabled is final, since a disabled row ignores hover and focus.
        row.state = state_for(row.key, row.enabled, focused, hovered);
        view.rows.push_back(std::move(row));
    }

    // Buttons made with stateful false keep the normal look even when disabled or hovered; their
    // enabled flag still decides whether they react.
    const auto button = [&](std::string key, std::string label, ui::Rect rect, bool enabled,
                            bool stateful = true) {
        CreateMatchButtonPresentation b{std::move(key), std::move(label), rect, enabled,
                                        CreateMatchControlState::normal};
        // The key argument has been moved into b by now, so the state has to be taken from b.key.
        if (stateful) b.state = state_for(b.key, enabled, focused, hovered);
        view.buttons.push_back(std::move(b));
    };
    if (current_page == CreateMatchPage::settings || current_page == CreateMatchPage::rules)
        button("DEFAULTS", "DEFAULTS", {410, 415, 80, 30}, host);
    if (current_page != CreateMatchPage::settings) {
        button("CONFIRM", "CONFIRM", {405, 456, 332, 50}, true);
    } else {
        ui::Rect main{405, 456, 332, 50};
        // A host alone in the lobby, with no match to join, also gets a local match. The two
        // buttons of 162 with a gap of 8 fill the 332 that the single one takes.
        if (host && !join_available && lobby_players.size() <= 1) {
            button("START_LOCAL", "LOCAL MATCH", {405, 456, 162, 50}, true);
            main = {575, 456, 162, 50};
        }
        // The enabled test repeats the condition in activate_done; the two must stay alike or the
        // button would be shown ready and do nothing.
        button(join_available ? "JOIN_GAME" : "START_GAME",
               join_available ? "JOIN GAME" : "START_GAME", main,
               !join_busy && (host || join_available));
    }
    const std::uint64_t count = lobby_players.size();
    if (count > players_per_page) {
        // The arrows appear only when the players exceed one page, and each is disabled at its own
        // end of the list.
        button("PLAYERS_PREV", "<", {186, 367, 30, 20}, first_player > 0, false);
        button("PLAYERS_NEXT", ">", {246, 367, 30, 20}, first_player + players_per_page < count,
               false);
    }
    if (host && member_management) {
        for (std::uint64_t i = first_player; i < std::min(first_player + players_per_page, count);
             ++i) {
            const CreateMatchPlayer& player = lobby_players[i];
            // Counted from the first player shown, so the buttons line up with the visible page:
            // its third player gets 157 + 25 * 2 = 207.
            const std::int32_t top = 157 + 25 * static_cast<std::int32_t>(i - first_player);
            button(member_key("TEAM:", player.id), player.team, {277, top, 100, 21},
                   !player.in_game, false);
            // The owner and players already in a game get no kick button. request_member_action
            // applies the same rule again.
            if (!player.owner && !player.in_game)
                button(member_key("KICK:", player.id), "Kick", {229, top, 43, 21}, true, false);
        }
    }
    // Inviting stops once the lobby holds as many players as the configuration allows.
    button("INVITE", "INVITE", {300, 109, 80, 30}, count < current.players);
    button("BACK", current_page == CreateMatchPage::settings ? "LEAVE_LOBBY" : "BACK",
           {54, 541, 190, 32}, true);
    return view;
}

// Lists the rows first, including those scrolled out of sight and those disabled for guests, then
// the enabled buttons in the order they were added. Reaching a hidden row is what makes
// reveal_focus scroll.
std::vector<std::string> CreateMatchMenuModel::focus_ring(
    const CreateMatchMenuPresentation& view) const {
    std::vector<std::string> ring = expanded_row_keys();
    for (const CreateMatchButtonPresentation& button : view.buttons)
        if (button.enabled) ring.push_back(button.key);
    return ring;
}

// Scrolls just far enough to show the focused row: row 8 with six visible moves the scroll to 8 -
// 6 + 1 = 3. It sets scroll directly, so no sound is queued, and a focused button changes nothing.
void CreateMatchMenuModel::reveal_focus() {
    if (!focused) return;
    const std::vector<std::string> keys = expanded_row_keys();
    const auto found = std::ranges::find(keys, *focused);
    if (found == keys.end()) return;
    const auto index = static_cast<std::uint64_t>(found - keys.begin());
    if (index < scroll) scroll = index;
    if (index >= scroll + visible_capacity()) scroll = index - visible_capacity() + 1;
    clamp_scroll();
}

// Keeps the focus if it still names a row or an enabled button of the present page, and otherwise
// chooses a row: the first one with reveal, the topmost visible one without. A page without rows
// loses its focus altogether.
void CreateMatchMenuModel::repair_focus(bool reveal) {
    const std::vector<std::string> keys = expanded_row_keys();
    if (keys.empty()) {
        focused.reset();
        return;
    }
    if (focused && std::ranges::find(keys, *focused) != keys.end()) return;
    if (focused) {
        const CreateMatchMenuPresentation view = presentation();
        for (const CreateMatchButtonPresentation& button : view.buttons)
            if (button.enabled && button.key == *focused) return;
    }
    focused = reveal ? keys.front() : keys[std::min<std::uint64_t>(scroll, keys.size() - 1)];
    if (reveal) reveal_focus();
}

// Accepts only keys in the focus ring, so a disabled button or a row of another page is refused
// and the focus stays.
bool CreateMatchMenuModel::set_focus(std::string_view key) {
    const std::vector<std::string> ring = focus_ring(presentation());
    if (std::ranges::find(ring, key) == ring.end()) return false;
    focused = std::string(key);
    reveal_focus();
    return true;
}

bool CreateMatchMenuModel::move_focus(int direction) {
    const std::vector<std::string> ring = focus_ring(presentation());
    if (ring.empty()) return false;
    const std::size_t n = ring.size();
    std::size_t index = 0;
    if (focused) {
        const auto found = std::ranges::find(ring, *focused);
        if (found != ring.end()) index = static_cast<std::size_t>(found - ring.begin());
    }
    // Wraps at both ends. Zero has its own case because index - 1 would wrap to a huge unsigned
    // value.
    index = direction > 0 ? (index + 1) % n : (index == 0 ? n - 1 : index - 1);
    focused = ring[index];
    reveal_focus();
    return true;
}

// Changes the page without queuing effects; the callers add those. Scroll, focus and hover refer
// to the rows of the page being left, so they are cleared before repair_focus chooses anew on the
// new page.
void CreateMatchMenuModel::show_page(CreateMatchPage page) {
    previous_page = current_page;
    current_page = page;
    scroll = 0;
    focused.reset();
    hovered.reset();
    repair_focus(true);
}

bool CreateMatchMenuModel::open_page(CreateMatchPage page) {
    // Refuses values outside the four pages, as well as the page already open.
    if (static_cast<std::uint8_t>(page) > 3 || page == current_page) return false;
    // Saved first because show_page overwrites current_page, and the effect reports both ends of
    // the change.
    const CreateMatchPage left = current_page;
    show_page(page);
    effects.emplace_back(CreateMatchSoundEffect{confirm_cue});
    effects.emplace_back(
        CreateMatchPageChangedEffect{left, page, page == CreateMatchPage::settings});
    return true;
}

// Any other page returns to settings, whichever page came before it. The settings page has nothing
// above it, so it queues a route effect with the current configuration instead.
bool CreateMatchMenuModel::activate_back() {
    effects.emplace_back(CreateMatchSoundEffect{back_cue});
    if (current_page != CreateMatchPage::settings) {
        const CreateMatchPage left = current_page;
        show_page(CreateMatchPage::settings);
        effects.emplace_back(CreateMatchPageChangedEffect{left, CreateMatchPage::settings, true});
    } else {
        effects.emplace_back(CreateMatchRouteEffect{0, current});
    }
    return true;
}

bool CreateMatchMenuModel::activate_done() {
    // Edits on the sub-pages take effect as they are made, so confirming there has nothing to
    // commit and simply goes back.
    if (current_page != CreateMatchPage::settings) return activate_back();
    // A guest can go on only when a match can be joined, and nobody can while a join is under way.
    // Refusal is silent.
    if (join_busy || (!host && !join_available)) return false;
    effects.emplace_back(CreateMatchSoundEffect{confirm_cue});
    effects.emplace_back(CreateMatchRouteEffect{std::uint8_t(join_available ? 3 : 1), current});
    return true;
}

bool CreateMatchMenuModel::activate_local_game() {
    // The same conditions under which presentation offers START_LOCAL, checked again for calls
    // that do not come from the button.
    if (current_page != CreateMatchPage::settings || !host || join_available ||
        lobby_players.size() > 1)
        return false;
    effects.emplace_back(CreateMatchSoundEffect{confirm_cue});
    effects.emplace_back(CreateMatchRouteEffect{2, current});
    return true;
}

// Reports the complete configuration, not just the member that changed.
void CreateMatchMenuModel::emit_configuration_changed() {
    effects.emplace_back(CreateMatchConfigurationChangedEffect{current});
}

// On the settings page the whole starting configuration returns, rule overrides included; on the
// rules page only the overrides are dropped. Guests get neither a change nor a sound.
void CreateMatchMenuModel::activate_defaults() {
    if (!host) return;
    if (current_page == CreateMatchPage::settings)
        current = defaults;
    else if (current_page == CreateMatchPage::rules)
        current.rule_overrides.clear();
    clamp_scroll();
    repair_focus(true);
    effects.emplace_back(CreateMatchSoundEffect{confirm_cue});
    emit_configuration_changed();
}

bool CreateMatchMenuModel::activate_row(std::string_view key) {
    if (current_page != CreateMatchPage::settings) return false;
    if (key == "PLAYLIST") return open_page(CreateMatchPage::mode);
    if (key == "MAP_ROTATION_FILENAME") return open_page(CreateMatchPage::maps);
    if (key == "GAME_RULES") return open_page(CreateMatchPage::rules);
    // Activating a value row is one step up. It stops at the end of the list, so repeating it does
    // not cycle back to the first value.
    return adjust_row(key, +1);
}

// Reads from current and writes to a copy that replaces it only at the end. An unknown key, a
// guest or a step past the end returns false with no change, sound or effect.
bool CreateMatchMenuModel::adjust_row(std::string_view key, int delta) {
    if (delta == 0 || !host || current_page != CreateMatchPage::settings) return false;
    CreateMatchConfiguration next = current;
    if (key == "PRIVACY") {
        constexpr std::array<CreateMatchPrivacy, 3> values{
            CreateMatchPrivacy::invite, CreateMatchPrivacy::friends, CreateMatchPrivacy::open};
        const auto value = step<CreateMatchPrivacy>(values, current.privacy, delta);
        if (!value) return false;
        next.privacy = *value;
    } else if (key == "MAX_PLAYERS") {
        const auto value = step<std::uint16_t>(player_counts, current.players, delta);
        if (!value) return false;
        next.players = *value;
        // Bots must stay below the player count. Going from 12 to 10 players with 10 bots leaves 8
        // bots, and the smallest count of 2 leaves 0, so the subtraction cannot go negative.
        if (next.players <= next.bots) next.bots = static_cast<std::uint16_t>(next.players - 2);
    } else if (key == "MATCH_LENGTH") {
        const auto value = step<std::uint16_t>(match_lengths, current.match_minutes, delta);
        if (!value) return false;
        next.match_minutes = *value;
    } else if (key == "BOTS") {
        // Limits the list to bot counts below the player count: 8 players leave 0, 2, 4 and 6, so
        // a step up from 6 is refused.
        const auto below = static_cast<std::size_t>(std::ranges::count_if(
            bot_counts, [&](std::uint16_t c) { return c < current.players; }));
        // Only a player count of 0 leaves no entry at all.
        if (below == 0) return false;
        const auto value =
            step<std::uint16_t>(std::span(bot_counts).first(below), current.bots, delta);
        if (!value) return false;
        next.bots = *value;
    } else if (key == "BOT_DIFFICULTY") {
        const auto value = step<std::string_view>(bot_difficulties,
                                                  std::string_view(current.bot_difficulty), delta);
        if (!value) return false;
        next.bot_difficulty = std::string(*value);
    } else if (key == "SERVER_PORT") {
        const auto value = step<std::uint16_t>(server_ports, current.server_port, delta);
        if (!value) return false;
        next.server_port = *value;
    } else {
        return false;
    }
    current = std::move(next);
    effects.emplace_back(CreateMatchSoundEffect{scroll_cue});
    emit_configuration_changed();
    return true;
}

// A focused button is worked as a click at its centre. The press is needed as well as the release,
// since TEAM and KICK buttons act only when the same button was pressed first. Other keys are
// treated as rows.
bool CreateMatchMenuModel::activate_focused() {
    if (!focused) return false;
    const CreateMatchMenuPresentation view = presentation();
    for (const CreateMatchButtonPresentation& button : view.buttons) {
        if (!button.enabled || button.key != *focused) continue;
        const ui::Point centre{button.rect.x + button.rect.width / 2,
                               button.rect.y + button.rect.height / 2};
        pointer_press(centre);
        pointer_release(centre);
        return true;
    }
    return activate_row(*focused);
}

bool CreateMatchMenuModel::handle(ui::InputEvent event) {
    // Only the release phase is ignored, so one key stroke does not act twice.
    if (event.phase == ui::InputPhase::Release) return false;
    switch (event.kind) {
        case ui::InputEventKind::Back:
            // While the chat has the focus, Back drops the typed text and stays on the page; a
            // second Back then leaves it.
            if (chat_focus) {
                cancel_chat();
                return true;
            }
            return activate_back();
        case ui::InputEventKind::Activate:
            return activate_focused();
        case ui::InputEventKind::Left:
        case ui::InputEventKind::Right:
            if (!focused) return false;
            // Links and buttons have no value to step, so adjust_row returns false for them.
            return adjust_row(*focused, event.kind == ui::InputEventKind::Left ? -1 : 1);
        case ui::InputEventKind::Up:
        case ui::InputEventKind::Previous:
            return move_focus(-1);
        case ui::InputEventKind::Down:
        case ui::InputEventKind::Next:
            return move_focus(+1);
    }
    return false;
}

void CreateMatchMenuModel::scroll_from_pointer(ui::Point point) {
    const CreateMatchMenuPresentation view = presentation();
    if (!view.scrollbar_visible || view.maximum_scroll == 0) return;
    const ui::Rect bar = view.scrollbar_rect;
    // The track leaves out 24 units at each end. std::clamp needs its lower bound not above the
    // upper one, so the bar must be at least 48 high.
    const std::int32_t y = std::clamp(point.y, bar.y + 24, bar.y + bar.height - 24);
    // Maps the place on the track to the nearest row. On a bar 248 high the track is 200 long;
    // with a maximum scroll of 3, 100 units down gives 0.5 * 3 = 1.5, rounded to 2. The max keeps
    // the divisor above zero.
    const double fraction =
        static_cast<double>(y - bar.y - 24) / static_cast<double>(std::max(1, bar.height - 48));
    set_scroll(static_cast<std::uint64_t>(
        std::round(fraction * static_cast<double>(view.maximum_scroll))));
}

void CreateMatchMenuModel::pointer_move(std::optional<ui::Point> point) {
    hovered.reset();
    // No point means the pointer has left, which ends a drag and forgets a pressed member button.
    if (!point) {
        scrollbar_dragging = false;
        pressed_member_key.reset();
        return;
    }
    // A drag follows the pointer even beside the bar, and nothing is hovered meanwhile.
    if (scrollbar_dragging) {
        scroll_from_pointer(*point);
        return;
    }
    const CreateMatchMenuPresentation view = presentation();
    for (const CreateMatchRowPresentation& row : view.rows) {
        // Choice and category rows react over their whole width, other rows only over their value
        // box. pointer_release uses the same split.
        const ui::Rect area =
            row.kind == CreateMatchRowKind::choice || row.kind == CreateMatchRowKind::category
                ? row.rect
                : row.value_rect;
        if (area.contains(*point)) {
            hovered = row.key;
            return;
        }
    }
    for (const CreateMatchButtonPresentation& button : view.buttons) {
        if (button.rect.contains(*point)) {
            hovered = button.key;
            return;
        }
    }
}

// Most controls act on release. A press only remembers a member button or works the scrollbar.
void CreateMatchMenuModel::pointer_press(std::optional<ui::Point> point) {
    scrollbar_dragging = false;
    pressed_member_key.reset();
    if (!point) {
        hovered.reset();
        return;
    }
    const CreateMatchMenuPresentation view = presentation();
    for (const CreateMatchButtonPresentation& button : view.buttons) {
        if (button.enabled &&
            (button.key.starts_with("TEAM:") || button.key.starts_with("KICK:")) &&
            button.rect.contains(*point)) {
            // Remembered so that the release must hit the same member. The player list can change
            // between the two, which would otherwise put another player's button under the
            // pointer.
            pressed_member_key = button.key;
            return;
        }
    }
    const ui::Rect bar = view.scrollbar_rect;
    if (!view.scrollbar_visible || !bar.contains(*point)) return;
    // The outer 22 units at each end step by one row; the part between starts a drag and jumps to
    // the pointer at once.
    if (point->y < bar.y + 22) {
        // At row 0 the unsigned subtraction would wrap and set_scroll would clamp it to the last
        // position. The step down needs no test, as set_scroll clamps it.
        if (scroll > 0) set_scroll(scroll - 1);
    } else if (point->y >= bar.y + bar.height - 22) {
        set_scroll(scroll + 1);
    } else {
        scrollbar_dragging = true;
        scroll_from_pointer(*point);
    }
}

void CreateMatchMenuModel::press_button(std::string_view key) {
    if (key.starts_with("TEAM:") || key.starts_with("KICK:")) {
        // A release without a matching press does nothing.
        if (pressed_member_key != key) return;
        // key must not refer to the text inside pressed_member_key, because it is still read after
        // this reset.
        pressed_member_key.reset();
        const bool kick = key.starts_with("KICK:");
        for (const CreateMatchPlayer& player : lobby_players) {
            // Rebuilds each player's key instead of parsing the id out of the text. A player who
            // has left matches nothing and the click is dropped.
            if (member_key(kick ? "KICK:" : "TEAM:", player.id) == key) {
                request_member_action(player.id, kick);
                return;
            }
        }
    } else if (key == "PLAYERS_PREV") {
        // Paging back less than a full page goes to 0, as the unsigned subtraction would wrap.
        first_player = first_player < players_per_page ? 0 : first_player - players_per_page;
    } else if (key == "PLAYERS_NEXT") {
        if (first_player + players_per_page < lobby_players.size())
            first_player += players_per_page;
    } else if (key == "DEFAULTS") {
        activate_defaults();
    } else if (key == "CONFIRM" || key == "START_GAME" || key == "JOIN_GAME") {
        activate_done();
    } else if (key == "START_LOCAL") {
        activate_local_game();
    } else if (key == "BACK") {
        activate_back();
    } else if (key == "INVITE") {
        effects.emplace_back(CreateMatchSoundEffect{confirm_cue});
        effects.emplace_back(CreateMatchPlatformActionEffect{0});
    }
}

// Finishes a click. A drag ends first and triggers nothing else; then the chat box, the rows and
// the buttons are tried in that order, and the first hit wins.
void CreateMatchMenuModel::pointer_release(ui::Point point) {
    if (scrollbar_dragging) {
        scroll_from_pointer(point);
        scrollbar_dragging = false;
        return;
    }
    // The view is a copy of the state, so its rows and keys stay valid while the actions below
    // change the page.
    const CreateMatchMenuPresentation view = presentation();
    if (view.chat_input_rect.contains(point)) {
        chat_focus = true;
        focused.reset();
        return;
    }
    // Clicking elsewhere takes the focus from the chat but keeps the typed text, unlike
    // cancel_chat.
    chat_focus = false;
    for (const CreateMatchRowPresentation& row : view.rows) {
        if (!row.enabled) continue;
        const bool whole =
            row.kind == CreateMatchRowKind::choice || row.kind == CreateMatchRowKind::category;
        if (!(whole ? row.rect : row.value_rect).contains(point)) continue;
        // The row gets the focus even when the click falls between its arrows and changes nothing.
        focused = row.key;
        if (whole || row.kind == CreateMatchRowKind::toggle) {
            activate_row(row.key);
            return;
        }
        const ui::Rect v = row.value_rect;
        // The arrows are squares set 4 units inside the ends of the value box. For a box 172 wide
        // and 24 high at x = 544, the left one spans 548 to 564 and the right one 696 to 712.
        const ui::Rect left{v.x + 4, v.y + 4, v.height - 8, v.height - 8};
        const ui::Rect right{v.x + v.width - v.height + 4, v.y + 4, v.height - 8, v.height - 8};
        if (row.kind == CreateMatchRowKind::selector) {
            if (left.contains(point))
                adjust_row(row.key, -1);
            else if (right.contains(point))
                adjust_row(row.key, +1);
        } else if (right.contains(point)) {
            activate_row(row.key);
        }
        return;
    }
    for (const CreateMatchButtonPresentation& button : view.buttons) {
        if (button.enabled && button.rect.contains(point)) {
            press_button(button.key);
            return;
        }
    }
}

void CreateMatchMenuModel::set_players(std::vector<CreateMatchPlayer> players) {
    lobby_players = std::move(players);
    if (lobby_players.empty())
        first_player = 0;
    else
        first_player = std::min<std::uint64_t>(
            first_player, (lobby_players.size() - 1) / players_per_page * players_per_page);
    // Only the name "Private Match" is replaced by the owner's; a lobby that already has another
    // name keeps it.
    if (name != "Private Match") return;
    const auto owner = std::ranges::find_if(lobby_players, &CreateMatchPlayer::owner);
    if (owner != lobby_players.end() && !owner->name.empty()) name = owner->name + "'s Lobby";
}

bool CreateMatchMenuModel::set_lobby_name(std::string next) {
    // Text that is too long or not valid UTF-8 is refused, not cut. False also means the name was
    // already the same.
    if (!valid_text(next, lobby_name_limit) || next == name) return false;
    name = std::move(next);
    return true;
}

void CreateMatchMenuModel::set_match_join_available(bool available, bool busy) {
    join_available = available;
    // Busy counts only together with an available match. Otherwise it would disable START_GAME for
    // a host who has nothing to join.
    join_busy = available && busy;
}

bool CreateMatchMenuModel::request_member_action(std::uint64_t member_id, bool kick) {
    // Checks everything again from the id, so a request for a player who has left, joined a game
    // or owns the lobby is refused even if a button was shown earlier.
    if (!host || !member_management) return false;
    const auto player = std::ranges::find(lobby_players, member_id, &CreateMatchPlayer::id);
    if (player == lobby_players.end() || player->in_game || (kick && player->owner)) return false;
    // Derived from the player's present team, and sent with a kick as well.
    const std::uint8_t team = player->team == "TEAM1_COLOR"   ? 3
                              : player->team == "TEAM2_COLOR" ? 0
                                                              : 2;
    effects.emplace_back(CreateMatchMemberEffect{member_id, kick, team});
    return true;
}

bool CreateMatchMenuModel::append_chat_text(std::string_view text) {
    if (!chat_focus || text.empty()) return false;
    // The joined text is checked before it replaces the old one, so input is taken whole or not at
    // all. A UTF-8 sequence split over two calls is refused.
    const std::string candidate = chat_text + std::string(text);
    if (!valid_text(candidate, chat_limit)) return false;
    for (const char byte : candidate)
        if (static_cast<unsigned char>(byte) < 0x20 && byte != '\t') return false;
    chat_text = candidate;
    return true;
}

bool CreateMatchMenuModel::erase_chat_code_point() {
    if (!chat_focus || chat_text.empty()) return false;
    // Steps back over continuation bytes to the byte that begins the last character. In a text of
    // "a" and a two-byte letter, cut goes from 2 to 1 and the whole letter is removed.
    std::size_t cut = chat_text.size() - 1;
    while (cut > 0 && is_utf8_continuation(chat_text[cut]))
        --cut;
    chat_text.resize(cut);
    return true;
}

bool CreateMatchMenuModel::submit_chat() {
    if (!chat_focus) return false;
    const std::size_t first = chat_text.find_first_not_of(" \t");
    // A line of only spaces and tabs is not sent, and the typed text stays.
    if (first == std::string::npos) return false;
    const std::size_t last = chat_text.find_last_not_of(" \t");
    std::string trimmed = chat_text.substr(first, last - first + 1);
    if (!valid_text(trimmed, chat_limit)) return false;
    effects.emplace_back(CreateMatchChatEffect{std::move(trimmed)});
    // The text is cleared but the chat keeps the focus, so the next line can be typed at once.
    chat_text.clear();
    return true;
}

void CreateMatchMenuModel::cancel_chat() {
    chat_focus = false;
    chat_text.clear();
}

// Replaces the whole chat history. A missing author becomes "Player", while empty, overlong or
// invalid lines are dropped, not cut.
void CreateMatchMenuModel::set_chat_lines(std::vector<CreateMatchChatLine> lines) {
    std::vector<CreateMatchChatLine> kept;
    for (CreateMatchChatLine& line : lines) {
        if (line.author.empty()) line.author = "Player";
        if (line.text.empty() || !valid_text(line.author, chat_author_limit) ||
            !valid_text(line.text, chat_limit))
            continue;
        kept.push_back(std::move(line));
    }
    // The limit is applied after the filtering, so dropped lines take no room, and the oldest go
    // first because they stand at the front.
    if (kept.size() > chat_line_limit)
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(chat_line_limit));
    chat = std::move(kept);
}

// Hands over the queued effects in the order they arose and leaves the queue empty, so each is
// delivered once.
std::vector<CreateMatchEffect> CreateMatchMenuModel::take_effects() {
    return std::exchange(effects, {});
}

}  // namespace quarrion::frontend
