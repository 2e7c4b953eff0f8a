// The friends-and-lobby menu's input side: hit tests, the hovered and
// pressed control, releases that select rows or yield intents, tabs,
// scrolling and keyboard selection.
#include <algorithm>

#include "frontend/screens/friends/friends_lobby_menu_model.h"
#include "frontend/screens/menus/main_menu_model.h"  // strictly_inside: no edge in two controls
#include "ui/input_event.h"

namespace quarrion::frontend {

namespace {

using Hit = FriendsLobbyMenuModel::Hit;
using HitKind = FriendsLobbyMenuModel::HitKind;

// The invitation rows' area inside the side panel: 7 rows of 304 subpixels.
constexpr std::int32_t invitation_left = 3312;
constexpr std::int32_t invitation_right = 5856;
constexpr std::int32_t invitation_top = 1192;
// The seven rows fill the area exactly: 3320 - 1192 = 2128 = 7 * 304. hit_test relies on this to
// get a slot from 0 to 6 without clamping, so top, bottom and row height have to change together.
constexpr std::int32_t invitation_bottom = 3320;
constexpr std::int32_t invitation_row_height = 304;

// The search control means the search button, not the text field. The default branch takes back.
HitKind hit_kind_of(FriendsLobbyControl control) {
    switch (control) {
        case FriendsLobbyControl::search:
            return HitKind::search_button;
        case FriendsLobbyControl::primary:
            return HitKind::primary_button;
        case FriendsLobbyControl::secondary:
            return HitKind::secondary_button;
        default:
            return HitKind::back_button;
    }
}

}  // namespace

// A row hit carries the slot on screen, not the position in the list. Callers add the scroll
// offset and check the sum against the list, since a slot below the last row is still a hit.
FriendsLobbyMenuModel::Hit FriendsLobbyMenuModel::hit_test(ui::Point point) const {
    const FriendsLobbyLayout& l = screen_layout;
    // Integer division gives 2720 / 3 = 906, so the last two subpixels of the tab strip belong to
    // no tab.
    const std::int32_t tab_width = l.tabs.width / 3;
    for (std::int32_t k = 0; k < 3; ++k) {
        const ui::Rect column{l.tabs.x + k * tab_width, l.tabs.y, tab_width, l.tabs.height};
        // The cast needs the three tab kinds to stay at 1, 2 and 3 in the order of the columns.
        if (strictly_inside(column, point))
            return {static_cast<HitKind>(k + 1), static_cast<std::uint64_t>(k)};
    }
    if (strictly_inside(l.search_field, point)) return {HitKind::search_field, 0};
    if (strictly_inside(l.search_button, point)) return {HitKind::search_button, 0};
    if (strictly_inside(l.friend_list, point)) {
        // The height gives 2160 / 9 = 240 a row; the lower bound of 1 keeps the next division from
        // dividing by zero if the list were under nine subpixels high.
        const std::int32_t row_height = std::max(l.friend_list.height / 9, 1);
        const std::int32_t index = std::max((point.y - l.friend_list.y) / row_height, 0);
        // With the present height the largest offset, 2159, already gives slot 8. The clamp
        // matters for a height that nine does not divide, where the leftover at the bottom would
        // count as a tenth row.
        return {HitKind::friend_row, static_cast<std::uint64_t>(std::min(index, 8))};
    }
    if (invitation_left < point.x && point.x < invitation_right && invitation_top < point.y &&
        point.y < invitation_bottom)
        return {HitKind::invitation_row,
                static_cast<std::uint64_t>((point.y - invitation_top) / invitation_row_height)};
    if (strictly_inside(l.primary_button, point)) return {HitKind::primary_button, 0};
    if (strictly_inside(l.secondary_button, point)) return {HitKind::secondary_button, 0};
    if (strictly_inside(l.back_button, point)) return {HitKind::back_button, 0};
    return {};
}

// Called at press and again at release, so that pointer_release can compare the two answers. For
// rows the intent only identifies the friend or invitation under the pointer there:
// pointer_release selects the row and does not return that intent.
std::optional<FriendsLobbyIntent> FriendsLobbyMenuModel::intent_for(Hit hit,
                                                                    Clock::time_point now) const {
    if (now < input_ready_at) return std::nullopt;
    using Kind = FriendsLobbyActionKind;
    switch (hit.kind) {
        case HitKind::search_button:
            // The query is copied into the intent, so a text edited between press and release
            // makes the two intents differ and the click does nothing.
            if (!available || search.empty() || current_operation) return std::nullopt;
            return FriendsLobbyIntent{Kind::search, {}, search};
        case HitKind::friend_row: {
            const std::size_t row = first_friend_row + hit.index;
            if (row >= visible_friends.size()) return std::nullopt;
            return FriendsLobbyIntent{
                Kind::invite_to_lobby, shown.friends[visible_friends[row]].account_id, {}};
        }
        case HitKind::invitation_row: {
            const std::size_t row = first_invitation_row + hit.index;
            if (row >= visible_invitations.size()) return std::nullopt;
            return FriendsLobbyIntent{
                Kind::accept_invitation, shown.invitations[visible_invitations[row]].id, {}};
        }
        case HitKind::primary_button:
            // A disabled button has no intent, which is what makes a click on it do nothing.
            return primary_button().intent;
        case HitKind::secondary_button:
            return secondary_button().intent;
        case HitKind::back_button:
            return FriendsLobbyIntent{Kind::back, {}, {}};
        default:
            return std::nullopt;
    }
}

// The press is left alone, so dragging off a control and back before the release still counts as a
// click.
void FriendsLobbyMenuModel::pointer_move(std::optional<ui::Point> point) {
    hovered = point ? std::optional(hit_test(*point)) : std::nullopt;
}

void FriendsLobbyMenuModel::pointer_press(std::optional<ui::Point> point, Clock::time_point now) {
    hovered = point ? std::optional(hit_test(*point)) : std::nullopt;
    pressed = hovered;
    // Before input_ready_at this stays empty, so a button or row pressed too early does not act
    // even if the release comes after that moment.
    pressed_intent = pressed ? intent_for(*pressed, now) : std::nullopt;
    // A press elsewhere takes the focus from the search field; a press without a point leaves it
    // as it was.
    if (point && now >= input_ready_at)
        search_focus = strictly_inside(screen_layout.search_field, *point);
}

std::optional<FriendsLobbyIntent> FriendsLobbyMenuModel::pointer_release(
    std::optional<ui::Point> point, Clock::time_point now) {
    hovered = point ? std::optional(hit_test(*point)) : std::nullopt;
    std::optional<FriendsLobbyIntent> answer;
    // Kind and slot must both match, so a press on one row released on another selects neither.
    if (pressed && hovered && *pressed == *hovered && now >= input_ready_at) {
        const Hit hit = *hovered;
        switch (hit.kind) {
            case HitKind::friends_tab:
            case HitKind::requests_tab:
            case HitKind::invites_tab:
                // Tab kinds run from 1 to 3 and tabs from 0 to 2: requests_tab, 2, becomes
                // requests, 1.
                set_tab(static_cast<FriendsLobbyTab>(static_cast<std::uint8_t>(hit.kind) - 1));
                break;
            case HitKind::friend_row: {
                const std::size_t row = first_friend_row + hit.index;
                // The slot may show another friend by now if the list scrolled or changed during
                // the press; the intents then name different accounts and nothing is selected. The
                // range check is needed as well, because two empty intents compare equal.
                if (row < visible_friends.size() && intent_for(hit, now) == pressed_intent) {
                    const FriendsLobbyFriend& clicked = shown.friends[visible_friends[row]];
                    const std::string& account = clicked.account_id;
                    // A double click on a row opens that player's profile;
                    // a Steam friend has none here.
                    const bool twice = clicked.friendship_status != "steam" &&
                                       account == selected_friend && last_row_click &&
                                       last_row_click->first == account &&
                                       now - last_row_click->second <= ui::double_click_interval;
                    if (twice)
                        answer =
                            FriendsLobbyIntent{FriendsLobbyActionKind::view_profile, account, {}};
                    // Forgetting the click after a double click makes a third quick click start a
                    // new pair instead of opening the profile again.
                    last_row_click = twice ? std::nullopt : std::optional(std::pair(account, now));
                    // Set only after the double click test, which needs the earlier selection.
                    // Friend and invitation selections exclude each other, so choosing one clears
                    // the other.
                    selected_friend = account;
                    selected_invitation.clear();
                }
                break;
            }
            case HitKind::invitation_row: {
                const std::size_t row = first_invitation_row + hit.index;
                if (row < visible_invitations.size() && intent_for(hit, now) == pressed_intent) {
                    selected_invitation = shown.invitations[visible_invitations[row]].id;
                    selected_friend.clear();
                }
                break;
            }
            default: {
                std::optional<FriendsLobbyIntent> intent = intent_for(hit, now);
                // A button whose action or target changed while it was held down yields nothing,
                // so the player gets only the action that was pressed.
                if (intent && intent == pressed_intent) answer = std::move(intent);
                break;
            }
        }
    }
    // Any release ends the press, even one off the control or without a point.
    pressed.reset();
    pressed_intent.reset();
    return answer;
}

bool FriendsLobbyMenuModel::control_hovered(FriendsLobbyControl control) const {
    return hovered && hovered->kind == hit_kind_of(control);
}

// The pressed look needs an intent taken at the press, so a disabled button does not show it.
bool FriendsLobbyMenuModel::control_pressed(FriendsLobbyControl control) const {
    const HitKind kind = hit_kind_of(control);
    return hovered && pressed && hovered->kind == kind && pressed->kind == kind &&
           hovered->index == pressed->index && pressed_intent.has_value();
}

// Choosing the current tab again keeps its selection and scroll position. A real change also drops
// the press, so a release cannot act on a row of the tab just left.
void FriendsLobbyMenuModel::set_tab(FriendsLobbyTab next) {
    if (next == current_tab) return;
    current_tab = next;
    pressed.reset();
    pressed_intent.reset();
    selected_friend.clear();
    selected_invitation.clear();
    first_friend_row = 0;
    first_invitation_row = 0;
    rebuild_visible_rows();
}

bool FriendsLobbyMenuModel::cycle_tab(int delta) {
    if (delta == 0) return false;
    search_focus = false;
    // The remainder lies between -2 and 2, so adding 3 keeps the sum positive: from friends, -1
    // gives (-1 + 0 + 3) % 3 = 2, invites. A delta of 3 lands on the same tab and reports no
    // change.
    const int next = (delta % 3 + static_cast<int>(current_tab) + 3) % 3;
    if (next == static_cast<int>(current_tab)) return false;
    set_tab(static_cast<FriendsLobbyTab>(next));
    return true;
}

bool FriendsLobbyMenuModel::scroll_list(int delta, bool invitations) {
    std::size_t& first = invitations ? first_invitation_row : first_friend_row;
    const std::size_t count = invitations ? visible_invitations.size() : visible_friends.size();
    const std::size_t page =
        invitations ? friends_lobby_limits::invitation_page : friends_lobby_limits::friend_page;
    const std::size_t before = first;
    if (delta >= 0) {
        // The last page stays full: with 12 friends and a page of 9, first stops at 3. A list that
        // fits on one page goes back to 0.
        first = count > page ? std::min(first + static_cast<std::size_t>(delta), count - page) : 0;
    } else {
        // Widened before negating, because the smallest int has no positive counterpart in int.
        const auto back = static_cast<std::size_t>(-static_cast<std::int64_t>(delta));
        // The comparison comes first because the unsigned subtraction would wrap below zero.
        first = first < back ? 0 : first - back;
    }
    return first != before;
}

bool FriendsLobbyMenuModel::scroll_rows(int delta) {
    return scroll_list(delta, current_tab == FriendsLobbyTab::invites);
}

bool FriendsLobbyMenuModel::scroll_rows_at(int delta, std::optional<ui::Point> point) {
    if (!point) return scroll_rows(delta);
    // The whole side panel scrolls the invitations, on every tab, not just the area where their
    // rows take clicks.
    if (strictly_inside(screen_layout.side_panel, *point)) return scroll_list(delta, true);
    if (current_tab == FriendsLobbyTab::invites) return false;
    if (strictly_inside(screen_layout.friend_list, *point)) return scroll_list(delta, false);
    return false;
}

bool FriendsLobbyMenuModel::move_selection(int delta) {
    if (delta == 0) return false;
    search_focus = false;
    // Hover and press are dropped so that a button still held down cannot act on release after the
    // selection has moved.
    hovered.reset();
    pressed.reset();
    pressed_intent.reset();
    // On the other tabs the keys stay in the invitations as long as one is selected there.
    const bool invitations =
        current_tab == FriendsLobbyTab::invites || !selected_invitation.empty();
    const std::vector<std::size_t>& list = invitations ? visible_invitations : visible_friends;
    if (list.empty()) return false;
    const auto id_at = [&](std::size_t position) -> const std::string& {
        return invitations ? shown.invitations[list[position]].id
                           : shown.friends[list[position]].account_id;
    };
    const std::string& selected = invitations ? selected_invitation : selected_friend;
    const std::int64_t count = static_cast<std::int64_t>(list.size());
    std::optional<std::int64_t> current;
    for (std::int64_t p = 0; p < count; ++p)
        if (!selected.empty() && id_at(static_cast<std::size_t>(p)) == selected) current = p;
    // Movement stops at the ends without wrapping. If nothing is selected, or the selected id has
    // left the list, a positive delta starts at the first row and a negative one at the last.
    const std::int64_t position = current ? std::clamp<std::int64_t>(*current + delta, 0, count - 1)
                                          : (delta > 0 ? 0 : count - 1);
    // Has to be a copy: selected refers to the member overwritten below, and through the reference
    // the final comparison would always find no change.
    const std::string before = selected;
    const std::string next = id_at(static_cast<std::size_t>(position));
    if (invitations) {
        selected_invitation = next;
        selected_friend.clear();
    } else {
        selected_friend = next;
        selected_invitation.clear();
    }
    std::size_t& first = invitations ? first_invitation_row : first_friend_row;
    const std::size_t page =
        invitations ? friends_lobby_limits::invitation_page : friends_lobby_limits::friend_page;
    const auto p = static_cast<std::size_t>(position);
    // Scrolls just far enough to show the row: with a page of 9 and first at 0, moving to position
    // 9 sets first to 1.
    if (p < first) first = p;
    if (p >= first + page) first = p - page + 1;
    return next != before;
}

}  // namespace quarrion::frontend
