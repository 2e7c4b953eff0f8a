/*
 * Works out which pause menu rows are shown and usable from the server's state, and turns pointer
 * events into the action to carry out. The environment is built in two steps, flags first and then
 * the reasons for disabled rows, and the model's visibility and enabled checks read it. Hit
 * testing relies on those checks, and the pointer handlers rely on hit testing. A message takes
 * over the input: while one is up, only its buttons can be hit.
 */
#include "frontend/screens/menus/pause_menu_model.h"

#include <array>

namespace quarrion::frontend {

namespace {

constexpr std::uint8_t vip_mode = 7;
constexpr std::uint8_t tutorial_mode = 10;

// Only the top edge varies; the left edge and size are the same for each row and are set in
// action_bounds. Places are 62 apart and rows 55 high, which leaves a gap of 7.
struct Row {
    PauseMenuAction action;
    std::int32_t y;
};

// Rows sharing a place are never visible together.
constexpr std::array<Row, 9> layout = {{
    {PauseMenuAction::resume, 172},
    {PauseMenuAction::change_class, 234},
    {PauseMenuAction::ugc_constructs, 234},
    {PauseMenuAction::change_team, 296},
    {PauseMenuAction::ugc_game_data, 296},
    {PauseMenuAction::settings, 358},
    {PauseMenuAction::disconnect, 420},
    {PauseMenuAction::save, 420},
    {PauseMenuAction::quit, 482},
}};

bool is_vip_class(std::uint8_t class_id) {
    return class_id == 10 || class_id == 11;
}

bool is_playing_team(std::uint8_t team) {
    return team == 2 || team == 3;
}

// Every shown row that cannot act says why, first reason first.
void explain_disabled_rows(PauseMenuEnvironment& env, const PauseMenuServerState& state) {
    // The flags must already be final here. The branches run from the most general obstacle to the
    // most specific, so after the match has ended a player without a team reads that it ended, not
    // that a team must be joined. The last branch tests nothing and names what is left, so a new
    // cause for disabling a row needs its own branch before it.
    if (env.change_class_visible && !env.change_class_enabled) {
        if (state.match_ended)
            env.change_class_reason = "PAUSE_REASON_MATCH_ENDED";
        else if (!is_playing_team(state.team))
            env.change_class_reason = "PAUSE_REASON_JOIN_TEAM_FIRST";
        else if (state.team_class_locked)
            env.change_class_reason = "PAUSE_REASON_CLASSES_LOCKED";
        else
            env.change_class_reason = "PAUSE_REASON_ONE_CLASS";
    }
    if (env.change_team_visible && !env.change_team_enabled) {
        if (state.match_ended)
            env.change_team_reason = "PAUSE_REASON_MATCH_ENDED";
        else if (state.map_creator)
            env.change_team_reason = "PAUSE_REASON_EDITOR_TEAM";
        else if (is_vip_class(state.class_id))
            env.change_team_reason = "PAUSE_REASON_VIP_TEAM";
        else
            env.change_team_reason = "PAUSE_REASON_TEAMS_LOCKED";
    }
}

// Declared early so that the public function can come before the definition; both unnamed
// namespaces in this file are the same one.
PauseMenuEnvironment environment_rows(const PauseMenuServerState& state);

}  // namespace

PauseMenuEnvironment pause_menu_environment_for(const PauseMenuServerState& state) {
    PauseMenuEnvironment env = environment_rows(state);
    // Has to follow the row flags, since it reads them to find the rows that are shown but
    // disabled.
    explain_disabled_rows(env, state);
    return env;
}

namespace {

PauseMenuEnvironment environment_rows(const PauseMenuServerState& state) {
    PauseMenuEnvironment env;
    env.ugc_host = state.ugc_host;
    // The host flag is set before this return because it alone chooses between disconnect and the
    // save and quit pair. The row flags keep their defaults in this mode.
    if (state.game_mode == tutorial_mode) return env;
    const bool vip = is_vip_class(state.class_id);
    const bool playing = state.team == 2 || state.team == 3;
    // The two pairs of rows share the places at 234 and 296, so exactly one pair is switched on.
    // Outside a playing team, the class and team rows are shown without being enabled.
    if (state.map_creator) {
        if (playing) {
            env.ugc_constructs_visible = env.ugc_game_data_visible = true;
            env.ugc_constructs_enabled = env.ugc_game_data_enabled = true;
        } else {
            env.change_class_visible = env.change_team_visible = true;
        }
        return env;
    }
    // The class row is never switched on in this mode, and the team row is hidden from the VIP
    // classes. A team other than 0, 2 or 3 leaves the row's enabled flag at its default.
    if (state.game_mode == vip_mode) {
        env.change_team_visible = !vip;
        if (playing)
            env.change_team_enabled = !vip && !state.match_ended;
        else if (state.team == 0)
            env.change_team_enabled = !vip && state.team_choice_open && !state.match_ended;
        return env;
    }
    env.change_class_visible = env.change_team_visible = true;
    if (playing) {
        env.change_team_enabled = !state.match_ended;
        // Needs more than one class to choose from: with a count of 1 the row stays visible but
        // disabled, and the reason given is that there is one class.
        env.change_class_enabled =
            !state.team_class_locked && state.available_class_count > 1 && !state.match_ended;
    } else if (state.team == 0) {
        env.change_team_enabled = state.team_choice_open && !state.match_ended;
    }
    return env;
}

}  // namespace

// An action without a row, such as a message button, falls back to the first row's place; message
// buttons get their real bounds from message_button_bounds.
ui::Rect PauseMenuModel::action_bounds(PauseMenuAction action) {
    for (const Row& row : layout)
        if (row.action == action) return {267, row.y, 265, 55};
    return {267, 172, 265, 55};
}

bool PauseMenuModel::action_visible(PauseMenuAction action) const {
    switch (action) {
        case PauseMenuAction::change_class:
            return env.change_class_visible;
        case PauseMenuAction::change_team:
            return env.change_team_visible;
        case PauseMenuAction::ugc_constructs:
            return env.ugc_constructs_visible;
        case PauseMenuAction::ugc_game_data:
            return env.ugc_game_data_visible;
        case PauseMenuAction::disconnect:
            // Disconnect and save share the place at 420, so opposite tests of the same flag keep
            // them from being shown together.
            return !env.ugc_host;
        case PauseMenuAction::save:
        case PauseMenuAction::quit:
            return env.ugc_host;
        case PauseMenuAction::message_first:
            return message_.has_value();
        case PauseMenuAction::message_second:
            return message_has_two_buttons();
        default:
            return true;
    }
}

bool PauseMenuModel::action_enabled(PauseMenuAction action) const {
    const bool message_button =
        action == PauseMenuAction::message_first || action == PauseMenuAction::message_second;
    // Passes only when both sides agree: a message button while a message is up, or a row while
    // none is. This keeps rows visible behind a message but unable to act.
    if (message_button != message_.has_value()) return false;
    switch (action) {
        case PauseMenuAction::change_class:
            return env.change_class_enabled;
        case PauseMenuAction::change_team:
            return env.change_team_enabled;
        case PauseMenuAction::ugc_constructs:
            return env.ugc_constructs_enabled;
        case PauseMenuAction::ugc_game_data:
            return env.ugc_game_data_enabled;
        case PauseMenuAction::message_second:
            return message_has_two_buttons();
        default:
            return true;
    }
}

std::string_view PauseMenuModel::disabled_reason(PauseMenuAction action) const {
    // Empty for anything hidden or usable, and for every row while a message is up, as the message
    // and not the server's state is then what blocks them.
    if (message_ || !action_visible(action) || action_enabled(action)) return {};
    if (action == PauseMenuAction::change_class) return env.change_class_reason;
    if (action == PauseMenuAction::change_team) return env.change_team_reason;
    return {};
}

// Hover and press are dropped because they refer to what could be hit before the message appeared;
// a button still held down then fires nothing on release.
void PauseMenuModel::show_message(PauseMenuMessage shown) {
    message_ = shown;
    hovered_.reset();
    pressed_.reset();
}

void PauseMenuModel::hide_message() {
    message_.reset();
    hovered_.reset();
    pressed_.reset();
}

bool PauseMenuModel::message_has_two_buttons() const {
    // Comparing the optional directly is fine without a message: an empty one equals neither
    // value.
    return message_ == PauseMenuMessage::map_save_failed ||
           message_ == PauseMenuMessage::quit_without_saving;
}

ui::Rect PauseMenuModel::message_button_bounds(PauseMenuAction action) const {
    const bool second = action == PauseMenuAction::message_second;
    // A pair sits at 173 and 432, while a lone button sits at 302, near the middle of that span.
    // The 561 given for a second button in the lone case is never hit, because hit_test checks
    // visibility first.
    if (message_has_two_buttons()) return {second ? 432 : 173, 331, 194, 50};
    return {second ? 561 : 302, 331, 194, 50};
}

std::optional<PauseMenuAction> PauseMenuModel::hit_test(std::optional<ui::Point> point) const {
    if (!point) return std::nullopt;
    if (message_) {
        for (const PauseMenuAction button :
             {PauseMenuAction::message_first, PauseMenuAction::message_second})
            if (action_visible(button) && message_button_bounds(button).contains(*point))
                return button;
        return std::nullopt;
    }
    // Disabled rows are skipped as well as hidden ones, so they never count as hovered or pressed.
    // Visible rows don't overlap, so the search order doesn't affect the result.
    for (const Row& row : layout)
        if (action_visible(row.action) && action_enabled(row.action) &&
            action_bounds(row.action).contains(*point))
            return row.action;
    return std::nullopt;
}

void PauseMenuModel::pointer_move(std::optional<ui::Point> point) {
    hovered_ = hit_test(point);
    // Leaving the pressed item cancels the press for good; sliding back onto it with the button
    // still down doesn't bring it back.
    if (pressed_ && hovered_ != pressed_) pressed_.reset();
}

void PauseMenuModel::pointer_press(std::optional<ui::Point> point) {
    pressed_ = hit_test(point);
}

std::optional<PauseMenuAction> PauseMenuModel::pointer_release(std::optional<ui::Point> point) {
    // The hit is tested afresh at release, so a row that was disabled or hidden since the press no
    // longer fires.
    const std::optional<PauseMenuAction> hit = hit_test(point);
    const std::optional<PauseMenuAction> fired =
        pressed_ && hit == pressed_ ? pressed_ : std::nullopt;
    // Cleared after the fired action has been copied out, and on every release, so that one press
    // can fire at most once.
    pressed_.reset();
    hovered_ = hit;
    return fired;
}

}  // namespace quarrion::frontend
