#pragma once
// The player profile screen's state: the account shown, the load of its
// profile, the five tabs with a category filter on three of them, the rows on
// display and their scroll, and the achievements button's effect. The
// frontend runs the load and feeds the answer back; a newer reload outdates
// an older answer.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "frontend/match/retail_progression.h"

namespace quarrion::frontend {

enum class PlayerProfileTab : std::uint8_t {
    player_stats = 0,
    game_modes = 1,
    classes = 2,
    equipment = 3,
    inventory = 4,
};

struct PlayerProfileTabDefinition {
    PlayerProfileTab tab = PlayerProfileTab::player_stats;
    std::string_view name;                      // the tab's label key
    std::span<const std::string_view> filters;  // category keys, in the rows' order
};

std::span<const PlayerProfileTabDefinition> player_profile_tab_definitions();
// A value above 4 gives the first tab's definition.
const PlayerProfileTabDefinition& player_profile_tab_definition(PlayerProfileTab tab);

enum class PlayerProfileMenuState : std::uint8_t { loading = 0, ready = 1, failed = 2 };

struct PlayerProfileRequest {
    std::uint64_t generation = 0;
    std::uint64_t account_id = 0;  // 0: the local player's own profile

    friend bool operator==(const PlayerProfileRequest&, const PlayerProfileRequest&) = default;
};

enum class PlayerProfileEffect : std::uint8_t { open_achievements = 0 };

class PlayerProfileMenuModel {
public:
    static constexpr std::uint8_t inventory_tab = 4;

    explicit PlayerProfileMenuModel(std::uint64_t account_id = 0);

    PlayerProfileTab selected_tab() const { return tab; }
    PlayerProfileMenuState state() const { return state_; }
    std::uint64_t account_id() const { return account; }
    const PlayerProfileData* data() const { return data_ ? &*data_ : nullptr; }
    std::uint64_t selected_filter() const { return filters[static_cast<std::size_t>(tab)]; }
    std::span<const PlayerProfileRow> displayed_rows() const { return rows; }
    std::uint64_t first_visible_row() const { return first_visible; }
    // PLAYER_STATS shows one row fewer under its column heading.
    std::uint64_t visible_row_capacity() const;
    bool filter_visible() const;
    bool filter_open() const { return filter_open_; }

    // Back to the first tab and loading, with a request of a new generation.
    void reload(std::uint64_t account_id);
    // The pending request, handed out once per reload.
    std::optional<PlayerProfileRequest> take_request();
    // Refused, with the request still pending, for another request or data
    // that fails its checks.
    bool complete(PlayerProfileRequest request, PlayerProfileData data);
    bool fail(PlayerProfileRequest request);

    // Each gives whether anything the screen shows changed.
    bool select_tab(PlayerProfileTab tab);
    bool select_filter(std::uint64_t index);
    bool toggle_filter();
    bool scroll_rows(std::int32_t delta);
    void close_filter() { filter_open_ = false; }

    void activate_achievements() { effects.push_back(PlayerProfileEffect::open_achievements); }
    std::vector<PlayerProfileEffect> take_effects();

private:
    void rebuild_display_rows();

    std::uint64_t account = 0;
    std::uint64_t next_generation = 1;
    PlayerProfileTab tab = PlayerProfileTab::player_stats;
    PlayerProfileMenuState state_ = PlayerProfileMenuState::loading;
    std::array<std::uint64_t, 5> filters{};
    std::optional<PlayerProfileData> data_;
    std::vector<PlayerProfileRow> rows;
    PlayerProfileRequest pending_request;
    bool request_pending = false;
    bool request_taken = false;
    std::uint64_t first_visible = 0;
    bool filter_open_ = false;
    std::vector<PlayerProfileEffect> effects;
};

}  // namespace quarrion::frontend
