#pragma once
// The leaderboard screen's state: ten boards (a general one and one per game
// mode) in three scopes, each with its own cache of rows; the selection, the
// load state of the selected board and its one waiting request; sort, scroll,
// selected and hovered rows and the open dropdown. It performs no I/O: the
// frontend takes its requests, loads them and hands back rows or a failure.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::frontend {

enum class LeaderboardType : std::uint8_t {
    general = 0,
    tdm = 1,
    vip = 2,
    tc = 3,
    occupation = 4,
    diamond_mine = 5,
    ctf = 6,
    zombie = 7,
    demolition = 8,
    multihill = 9,
};
enum class LeaderboardScope : std::uint8_t { global = 0, local = 1, friends = 2 };
enum class LeaderboardDropdown : std::uint8_t { none = 0, type = 1, scope = 2 };
enum class LeaderboardLoadState : std::uint8_t { loading = 0, ready = 1, failed = 2 };
enum class LeaderboardSortDirection : std::uint8_t { none = 0, ascending = 1, descending = 2 };

inline constexpr std::size_t leaderboard_type_count = 10;
inline constexpr std::size_t leaderboard_scope_count = 3;

struct LeaderboardRequest {
    std::uint64_t id = 0;
    LeaderboardType type = LeaderboardType::general;
    LeaderboardScope scope = LeaderboardScope::global;
    friend bool operator==(const LeaderboardRequest&, const LeaderboardRequest&) = default;
};

struct LeaderboardRow {
    std::uint64_t account_id = 0;  // the row's identity for selection and hover
    std::uint32_t rank = 0;
    std::string name;
    // values[k] is the display text of column k + 2 (values[0] is TOTAL).
    std::vector<std::string> values;
};

// A name to show for an account (the local player, a friend).
struct LeaderboardPersona {
    std::uint64_t account_id = 0;
    std::string name;
};

// Column 0 is the rank, column 1 the name, the rest are stat columns; the
// texts are localisation keys.
struct LeaderboardDefinition {
    LeaderboardType type = LeaderboardType::general;
    std::string_view title_key;
    std::span<const std::string_view> columns;
    std::size_t stat_columns() const { return columns.size() < 2 ? 0 : columns.size() - 2; }
};

std::span<const LeaderboardDefinition> leaderboard_definitions();
// The row of the type; the first row for a value above 9.
const LeaderboardDefinition& leaderboard_definition(LeaderboardType type);

struct LeaderboardCache {
    bool loaded = false;
    std::vector<LeaderboardRow> rows;  // in display order
};

class LeaderboardMenuModel {
public:
    LeaderboardMenuModel() = default;

    LeaderboardType selected_type() const { return type_; }
    LeaderboardScope selected_scope() const { return scope_; }
    LeaderboardLoadState state() const { return state_; }
    bool selectors_enabled() const { return state_ != LeaderboardLoadState::loading; }
    std::span<const LeaderboardRow> rows() const { return selected_cache().rows; }
    std::uint64_t first_visible_row() const { return first_row_; }
    std::uint64_t first_visible_stat_column() const { return first_stat_column_; }
    std::optional<std::uint64_t> sorted_column() const { return sorted_column_; }
    LeaderboardSortDirection sort_direction() const { return direction_; }
    LeaderboardDropdown open_dropdown() const { return dropdown_; }
    const LeaderboardCache& selected_cache() const;
    LeaderboardCache& selected_cache();
    std::optional<std::size_t> selected_row() const { return row_index_for_account(selected_); }
    std::optional<std::size_t> hovered_row() const { return row_index_for_account(hovered_); }
    std::optional<std::size_t> row_index_for_account(std::optional<std::uint64_t> account) const;

    // Hands out the waiting request once; it stays pending until complete,
    // fail or a selection change.
    std::optional<LeaderboardRequest> take_request();
    // Each command answers whether it changed what the screen shows.
    bool select_type(LeaderboardType type);
    bool select_scope(LeaderboardScope scope);
    bool toggle_dropdown(LeaderboardDropdown dropdown);
    bool close_dropdown();
    bool scroll_rows(int delta, std::size_t visible_rows);
    bool scroll_stat_columns(int delta, std::size_t visible_stat_columns);
    bool select_row(std::size_t index);
    bool hover_row(std::optional<std::size_t> index);
    bool sort_by(std::size_t column);
    // Both refuse (false, nothing changed) an answer to anything but the
    // pending request; complete also refuses rows that do not fit the type.
    bool complete(const LeaderboardRequest& request, std::vector<LeaderboardRow> rows);
    bool fail(const LeaderboardRequest& request);
    // Drops every cached board and asks for the selected one afresh.
    void invalidate();
    void activate_selection();
    void reset_sort_and_scroll();
    void reset_row_interaction();

private:
    bool is_pending(const LeaderboardRequest& request) const;
    // The selection moved (or was re-activated): shows the target cache or
    // asks for it.
    void show_selection();
    void clear_after_answer();

    std::array<std::array<LeaderboardCache, leaderboard_scope_count>, leaderboard_type_count>
        caches_{};
    LeaderboardType type_ = LeaderboardType::general;
    LeaderboardScope scope_ = LeaderboardScope::global;
    LeaderboardLoadState state_ = LeaderboardLoadState::loading;
    std::optional<LeaderboardRequest> pending_ = LeaderboardRequest{1, {}, {}};
    bool request_taken_ = false;
    std::uint64_t next_request_id_ = 2;
    std::uint64_t first_row_ = 0;
    std::uint64_t first_stat_column_ = 0;
    std::optional<std::uint64_t> sorted_column_;
    LeaderboardSortDirection direction_ = LeaderboardSortDirection::none;
    LeaderboardDropdown dropdown_ = LeaderboardDropdown::none;
    std::optional<std::uint64_t> selected_;
    std::optional<std::uint64_t> hovered_;
};

// Puts the local player's name, then the first matching persona's, on rows
// of those accounts; account 0 and empty names never match.
void apply_retail_leaderboard_personas(std::vector<LeaderboardRow>& rows,
                                       std::uint64_t local_account_id, std::string_view local_name,
                                       std::span<const LeaderboardPersona> personas);

}  // namespace quarrion::frontend
