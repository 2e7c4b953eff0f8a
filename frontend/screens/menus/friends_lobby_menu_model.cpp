/*
 * Keeps the friends-and-lobby menu's tab, row selection, search text and pointer. Switching tabs
 * clears the selection and the row count, so move_selection does nothing until set_row_count
 * reports the new rows. Search edits are accepted only while the field has focus, which
 * pointer_release grants and which leaving, cycling tabs or clicking elsewhere takes away.
 */
#include "frontend/screens/menus/friends_lobby_menu_model.h"

#include <algorithm>

#include "core/utf8.h"

namespace quarrion::frontend {

// Tab, selection and search text survive from the last visit.
void FriendsLobbyMenuModel::enter(Clock::time_point) {
    open = true;
    pointer.reset();
    pressed = false;
}

void FriendsLobbyMenuModel::leave() {
    open = false;
    pressed = false;
    pointer.reset();
    search_focus = false;
}

void FriendsLobbyMenuModel::set_tab(FriendsLobbyTab next) {
    if (next == tab_) return;
    tab_ = next;
    selected.reset();
    rows = 0;
}

bool FriendsLobbyMenuModel::cycle_tab(int delta) {
    if (delta == 0) return false;
    search_focus = false;
    // The remainder lies between -2 and 2, so adding 3 keeps the sum from going negative: a step
    // of -1 from tab 0 gives 2.
    const int next = (delta % 3 + static_cast<int>(tab_) + 3) % 3;
    if (next == static_cast<int>(tab_)) return false;
    set_tab(static_cast<FriendsLobbyTab>(next));
    return true;
}

void FriendsLobbyMenuModel::set_row_count(std::size_t count) {
    rows = count;
    if (selected && *selected >= rows) selected.reset();
}

bool FriendsLobbyMenuModel::move_selection(int delta) {
    if (delta == 0 || rows == 0) return false;
    // No selection counts as -1, so a step of 1 picks row 0; a negative step lands there too
    // through the clamp.
    const std::int64_t from = selected ? static_cast<std::int64_t>(*selected) : -1;
    const std::int64_t to =
        std::clamp<std::int64_t>(from + delta, 0, static_cast<std::int64_t>(rows) - 1);
    if (to == from) return false;
    selected = static_cast<std::size_t>(to);
    return true;
}

bool FriendsLobbyMenuModel::append_search_text(std::string_view text) {
    if (!search_focus || text.empty() || text.find('\0') != std::string_view::npos) return false;
    const std::string joined = search + std::string(text);
    std::string next = core::utf8_code_point_prefix(joined, friends_search_max_code_points);
    if (next == search) return false;
    search = std::move(next);
    return true;
}

bool FriendsLobbyMenuModel::erase_search_code_point() {
    if (!search_focus || search.empty()) return false;
    std::size_t end = search.size();
    // Steps back over UTF-8 continuation bytes to the lead byte, which the resize drops as well.
    while (end > 0 && (static_cast<unsigned char>(search[end - 1]) & 0xC0) == 0x80)
        --end;
    search.resize(end > 0 ? end - 1 : 0);
    return true;
}

void FriendsLobbyMenuModel::pointer_move(std::optional<ui::Point> point) {
    pointer = point;
}

void FriendsLobbyMenuModel::pointer_press(std::optional<ui::Point> point, Clock::time_point) {
    pointer = point;
    pressed = point.has_value();
}

std::optional<FriendsLobbyIntent> FriendsLobbyMenuModel::pointer_release(
    std::optional<ui::Point> point, Clock::time_point) {
    const bool was_pressed = pressed;
    pointer = point;
    pressed = false;
    // Where the press began does not matter, and a release without a point leaves the focus alone.
    if (was_pressed && point) search_focus = friends_search_field.contains(*point);
    return std::nullopt;
}

bool FriendsLobbyMenuModel::scroll_rows_at(int delta, std::optional<ui::Point>) {
    return move_selection(delta);
}

}  // namespace quarrion::frontend
