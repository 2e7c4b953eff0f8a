/*
 * Holds the state of the player profile screen: the chosen tab and filter, the rows shown, the
 * scroll position and the request that fills them. reload starts a request, take_request hands it
 * out once, and complete or fail ends it when given that same request. The full profile stays in
 * data_, and rows is a filtered copy of one tab. Whatever changes tab, filter or data also resets
 * first_visible, since the old position may lie past the new rows.
 */
#include "frontend/screens/profile/player_profile_menu_model.h"

#include <cmath>
#include <utility>

namespace quarrion::frontend {

namespace {

constexpr std::string_view player_filters[] = {"SUMMARY"};
constexpr std::string_view game_mode_filters[] = {
    "GENERAL",          "TDM_TITLE",          "VIP_MODE_TITLE", "OCCUPATION_MODE_TITLE",
    "TC_TITLE",         "DIAMOND_MINE_TITLE", "CTF_TITLE",      "ZOMBIE_MODE_TITLE",
    "DEMOLITION_TITLE", "MULTIHILL_TITLE",    "HOURS_PLAYED"};
constexpr std::string_view class_filters[] = {"SOLDIER",  "SCOUT",      "ENGINEER2",
                                              "MINER",    "SPECIALIST", "MEDIC",
                                              "GANGSTER", "CLASSIC",    "ZOMBIE"};
constexpr std::string_view equipment_filters[] = {"WEAPON_ACCURACY", "WEAPON_POINTS"};

// Looked up by the numeric value of the tab, so the order here must follow PlayerProfileTab. The
// filter lists hold no entry for the unfiltered view: index 0 means all rows, and index 1 is the
// first key listed.
constexpr PlayerProfileTabDefinition tab_definitions[] = {
    {PlayerProfileTab::player_stats, "PLAYER_STATS", player_filters},
    {PlayerProfileTab::game_modes, "GAME_MODES", game_mode_filters},
    {PlayerProfileTab::classes, "CLASSES", class_filters},
    {PlayerProfileTab::equipment, "EQUIPMENT", equipment_filters},
    {PlayerProfileTab::inventory, "INVENTORY", {}},
};

bool finite_fraction(double value) {
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

// What the screen can draw without a fault: a name, a usable ratio, labelled
// rows, fractions within 0..1 and ordered finite thresholds.
bool valid_profile(const PlayerProfileData& data) {
    if (data.player_name.empty()) return false;
    if (!std::isfinite(data.kill_death_ratio) || data.kill_death_ratio < 0.0) return false;
    for (const std::vector<PlayerProfileRow>& list : data.rows)
        for (const PlayerProfileRow& row : list) {
            if (row.label.empty()) return false;
            if (row.progress && !finite_fraction(*row.progress)) return false;
            // Equal thresholds pass, and value only has to be finite; it is not compared with the
            // thresholds.
            if (row.level &&
                (!std::isfinite(row.level->value) || !std::isfinite(row.level->start_threshold) ||
                 !std::isfinite(row.level->end_threshold) ||
                 row.level->start_threshold > row.level->end_threshold))
                return false;
        }
    return true;
}

}  // namespace

std::span<const PlayerProfileTabDefinition> player_profile_tab_definitions() {
    return tab_definitions;
}

// A value outside the table falls back to the first definition.
const PlayerProfileTabDefinition& player_profile_tab_definition(PlayerProfileTab tab) {
    const auto index = static_cast<std::size_t>(tab);
    return index < std::size(tab_definitions) ? tab_definitions[index] : tab_definitions[0];
}

PlayerProfileMenuModel::PlayerProfileMenuModel(std::uint64_t account_id) {
    reload(account_id);
}

std::uint64_t PlayerProfileMenuModel::visible_row_capacity() const {
    return tab == PlayerProfileTab::player_stats ? 12 : 13;
}

bool PlayerProfileMenuModel::filter_visible() const {
    return tab != PlayerProfileTab::player_stats &&
           player_profile_tab_definition(tab).filters.size() > 1;
}

void PlayerProfileMenuModel::reload(std::uint64_t account_id) {
    account = account_id;
    tab = PlayerProfileTab::player_stats;
    filters.fill(0);
    data_.reset();
    rows.clear();
    // Each reload takes a new generation number, even for the same account, so an answer to an
    // earlier request no longer equals pending_request and is turned away by complete and fail.
    pending_request = {next_generation++, account_id};
    state_ = PlayerProfileMenuState::loading;
    first_visible = 0;
    request_pending = true;
    request_taken = false;
    filter_open_ = false;
}

std::optional<PlayerProfileRequest> PlayerProfileMenuModel::take_request() {
    if (!request_pending || request_taken) return std::nullopt;
    request_taken = true;
    return pending_request;
}

// A profile that fails valid_profile is refused without any change: the request stays pending, so
// the caller can still end it with fail or with usable data.
bool PlayerProfileMenuModel::complete(PlayerProfileRequest request, PlayerProfileData data) {
    if (!request_pending || request != pending_request || !valid_profile(data)) return false;
    data_ = std::move(data);
    request_pending = request_taken = false;
    state_ = PlayerProfileMenuState::ready;
    // An inventory tab chosen during loading is kept; any other tab gives way to player stats.
    if (tab != PlayerProfileTab::inventory) tab = PlayerProfileTab::player_stats;
    filters[static_cast<std::size_t>(tab)] = 0;
    filter_open_ = false;
    first_visible = 0;
    rebuild_display_rows();
    return true;
}

bool PlayerProfileMenuModel::fail(PlayerProfileRequest request) {
    if (!request_pending || request != pending_request) return false;
    request_pending = request_taken = false;
    state_ = PlayerProfileMenuState::failed;
    data_.reset();
    rows.clear();
    first_visible = 0;
    filter_open_ = false;
    return true;
}

void PlayerProfileMenuModel::rebuild_display_rows() {
    rows.clear();
    if (!data_ || tab == PlayerProfileTab::inventory) return;
    const std::vector<PlayerProfileRow>& all = data_->rows[static_cast<std::size_t>(tab)];
    const std::uint64_t filter = selected_filter();
    if (tab == PlayerProfileTab::player_stats || filter == 0) {
        rows = all;
        return;
    }
    // Filter 3 on the game modes tab picks filters[2], VIP_MODE_TITLE. Rows must carry exactly
    // that key as their category; if none does, the list is empty.
    const std::string_view category = player_profile_tab_definition(tab).filters[filter - 1];
    for (const PlayerProfileRow& row : all)
        if (row.category == category) rows.push_back(row);
}

bool PlayerProfileMenuModel::select_tab(PlayerProfileTab selected) {
    if (static_cast<std::uint8_t>(selected) > inventory_tab) return false;
    // Worked out before tab changes, while the filter in question is still that of the tab being
    // left. Choosing the current tab again reports a change only if a filter, an open list or a
    // scroll offset gets cleared.
    const bool changed =
        selected != tab || selected_filter() != 0 || filter_open_ || first_visible != 0;
    tab = selected;
    filters[static_cast<std::size_t>(tab)] = 0;
    filter_open_ = false;
    first_visible = 0;
    rebuild_display_rows();
    return changed;
}

// Accepts 0 for all rows up to count for the last key, so equipment takes 0 to 2. Choosing the
// current filter again still closes the list and scrolls to the top, yet returns false.
bool PlayerProfileMenuModel::select_filter(std::uint64_t index) {
    if (tab == PlayerProfileTab::player_stats) return false;
    const std::size_t count = player_profile_tab_definition(tab).filters.size();
    if (count <= 1 || index > count) return false;
    const std::uint64_t previous = selected_filter();
    filters[static_cast<std::size_t>(tab)] = index;
    filter_open_ = false;
    first_visible = 0;
    if (index == previous) return false;
    rebuild_display_rows();
    return true;
}

bool PlayerProfileMenuModel::toggle_filter() {
    if (tab == PlayerProfileTab::player_stats ||
        player_profile_tab_definition(tab).filters.size() < 2)
        return false;
    filter_open_ = !filter_open_;
    return true;
}

bool PlayerProfileMenuModel::scroll_rows(std::int32_t delta) {
    // In 64 bits: the most negative delta has no 32-bit negation.
    const std::int64_t step = delta;
    const std::uint64_t capacity = visible_row_capacity();
    const std::uint64_t count = rows.size();
    const std::uint64_t before = first_visible;
    if (step >= 0) {
        // The last position keeps the window full: 20 rows on player stats, with room for 12, stop
        // at 8. A list that fits stays at 0.
        const std::uint64_t last = count > capacity ? count - capacity : 0;
        first_visible = std::min(first_visible + static_cast<std::uint64_t>(step), last);
    } else {
        const auto back = static_cast<std::uint64_t>(-step);
        first_visible = first_visible >= back ? first_visible - back : 0;
    }
    return first_visible != before;
}

// Moves the queued effects out and leaves the queue empty, so a second call does not deliver them
// again.
std::vector<PlayerProfileEffect> PlayerProfileMenuModel::take_effects() {
    return std::exchange(effects, {});
}

}  // namespace quarrion::frontend
