#pragma once
// The friends-and-lobby menu as the frontend's routing drives it: the three
// tabs, the row selection, the friend search field and the pointer. The rows
// themselves arrive with the social service's snapshots.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/draw_list.h"

namespace quarrion::frontend {

enum class FriendsLobbyTab : std::uint8_t { friends = 0, requests = 1, invitations = 2 };

// What the player asked the social service for: a kind byte and its texts
// (0 leaves the menu, 1 searches by name, 6 creates a lobby, ...).
struct FriendsLobbyIntent {
    std::uint8_t kind = 0;
    std::string first;
    std::string second;

    friend bool operator==(const FriendsLobbyIntent&, const FriendsLobbyIntent&) = default;
};

inline constexpr std::size_t friends_search_max_code_points = 64;
// The search field, in canvas subpixels.
inline constexpr ui::Rect friends_search_field{48 * 8, 96 * 8, 240 * 8, 28 * 8};

class FriendsLobbyMenuModel {
public:
    using Clock = std::chrono::steady_clock;

    // Opens the menu with nothing pressed or hovered.
    void enter(Clock::time_point now);
    void leave();
    bool entered() const { return open; }

    FriendsLobbyTab tab() const { return tab_; }
    void set_tab(FriendsLobbyTab next);
    // A signed step with wrap-around; false when the tab stayed (a step of 0
    // or a whole turn), which still drops the search focus.
    bool cycle_tab(int delta);
    std::size_t row_count() const { return rows; }
    void set_row_count(std::size_t count);
    std::optional<std::size_t> selection() const { return selected; }
    bool move_selection(int delta);

    bool search_focused() const { return search_focus; }
    std::string_view search_text() const { return search; }
    // Whole code points only, at most 64 of them; false when nothing changed.
    bool append_search_text(std::string_view text);
    bool erase_search_code_point();
    // The intent of the lobby's primary button; none without a lobby.
    std::optional<FriendsLobbyIntent> primary_button() const { return std::nullopt; }

    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point, Clock::time_point now);
    std::optional<FriendsLobbyIntent> pointer_release(std::optional<ui::Point> point,
                                                      Clock::time_point now);
    bool scroll_rows_at(int delta, std::optional<ui::Point> point);

private:
    bool open = false;
    FriendsLobbyTab tab_ = FriendsLobbyTab::friends;
    std::size_t rows = 0;
    std::optional<std::size_t> selected;
    std::string search;
    bool search_focus = false;
    std::optional<ui::Point> pointer;
    bool pressed = false;
};

}  // namespace quarrion::frontend
