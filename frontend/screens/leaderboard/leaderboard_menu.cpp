/*
 * Holds the column tables of the boards and runs the menu's load cycle. A change of type or scope
 * goes through show_selection, which shows a cache that is already loaded or puts a new request in
 * pending_; take_request hands it out once, and complete or fail ends it. type_ and scope_ pick
 * the cache that rows, sort_by and both answers work on, so neither may move while a request is
 * pending. Sorting reorders the cached rows in place, while selection and hover hold account ids
 * and are looked up again on each query.
 */
#include "frontend/screens/leaderboard/leaderboard_menu.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace quarrion::frontend {

// Named, so that its names stay apart from its neighbours in a unity batch.
namespace leaderboard_tables {
namespace {

using namespace std::string_view_literals;

// Each table lists its headers in display order, rank and name first. complete demands one value
// text for each header after those two, so the eight entries here mean six values in a row.
constexpr std::array general_columns{
    "LEADERBOARD_RANK"sv,   "LEADERBOARD_NAME"sv, "LEADERBOARD_TOTAL"sv, "LEADERBOARD_KILLS"sv,
    "LEADERBOARD_DEATHS"sv, "LEADERBOARD_KDR"sv,  "LEADERBOARD_WINS"sv,  "LEADERBOARD_LOSSES"sv};
constexpr std::array tdm_columns{
    "LEADERBOARD_RANK"sv,     "LEADERBOARD_NAME"sv,        "LEADERBOARD_TOTAL"sv,
    "LEADERBOARD_HEADSHOT"sv, "LEADERBOARD_MELEE"sv,       "LEADERBOARD_KILLS"sv,
    "LEADERBOARD_ASSIST"sv,   "LEADERBOARD_RETRIBUTION"sv, "LEADERBOARD_DEFENCE"sv};
constexpr std::array vip_columns{"LEADERBOARD_RANK"sv,    "LEADERBOARD_NAME"sv,
                                 "LEADERBOARD_TOTAL"sv,   "LEADERBOARD_SURVIVAL"sv,
                                 "LEADERBOARD_ASSAULT"sv, "LEADERBOARD_DEFEND"sv,
                                 "LEADERBOARD_ESCORT"sv};
constexpr std::array tc_columns{"LEADERBOARD_RANK"sv,   "LEADERBOARD_NAME"sv,
                                "LEADERBOARD_TOTAL"sv,  "LEADERBOARD_OCCUPY"sv,
                                "LEADERBOARD_CLAIM"sv,  "LEADERBOARD_CONTROL"sv,
                                "LEADERBOARD_DEFEND"sv, "LEADERBOARD_CONTEST"sv};
constexpr std::array occupation_columns{
    "LEADERBOARD_RANK"sv,   "LEADERBOARD_NAME"sv,   "LEADERBOARD_TOTAL"sv,
    "LEADERBOARD_OCCUPY"sv, "LEADERBOARD_BOMB"sv,   "LEADERBOARD_CARRY"sv,
    "LEADERBOARD_ASSIST"sv, "LEADERBOARD_DEFEND"sv, "LEADERBOARD_SURVIVAL"sv};
constexpr std::array diamond_mine_columns{
    "LEADERBOARD_RANK"sv,    "LEADERBOARD_NAME"sv,    "LEADERBOARD_TOTAL"sv,
    "LEADERBOARD_CAPTURE"sv, "LEADERBOARD_UNCOVER"sv, "LEADERBOARD_CARRY"sv,
    "LEADERBOARD_ASSIST"sv,  "LEADERBOARD_ASSAULT"sv, "LEADERBOARD_STEAL"sv};
constexpr std::array ctf_columns{
    "LEADERBOARD_RANK"sv,    "LEADERBOARD_NAME"sv,   "LEADERBOARD_TOTAL"sv,
    "LEADERBOARD_CAPTURE"sv, "LEADERBOARD_CARRY"sv,  "LEADERBOARD_CLAIM"sv,
    "LEADERBOARD_ASSIST"sv,  "LEADERBOARD_DEFEND"sv, "LEADERBOARD_ASSAULT"sv};
constexpr std::array zombie_columns{"LEADERBOARD_RANK"sv,
                                    "LEADERBOARD_NAME"sv,
                                    "LEADERBOARD_TOTAL"sv,
                                    "LEADERBOARD_SURVIVAL"sv,
                                    "LEADERBOARD_LASTMANSTANDING"sv,
                                    "LEADERBOARD_KILLSURVIVOR"sv,
                                    "LEADERBOARD_KILLSASLASTMAN"sv};
constexpr std::array demolition_columns{
    "LEADERBOARD_RANK"sv,   "LEADERBOARD_NAME"sv,   "LEADERBOARD_TOTAL"sv,  "LEADERBOARD_DESTROY"sv,
    "LEADERBOARD_REPAIR"sv, "LEADERBOARD_DEFEND"sv, "LEADERBOARD_ASSAULT"sv};
constexpr std::array multihill_columns{
    "LEADERBOARD_RANK"sv,   "LEADERBOARD_NAME"sv,    "LEADERBOARD_TOTAL"sv,
    "LEADERBOARD_OCCUPY"sv, "LEADERBOARD_FIRST"sv,   "LEADERBOARD_CONTROL"sv,
    "LEADERBOARD_DEFEND"sv, "LEADERBOARD_ASSAULT"sv, "LEADERBOARD_CONTEST"sv};

// leaderboard_definition indexes this table with the enum's value, so the entries must stay in the
// order of LeaderboardType.
const std::array<LeaderboardDefinition, leaderboard_type_count> definitions{{
    {LeaderboardType::general, "GENERAL", general_columns},
    {LeaderboardType::tdm, "TDM_TITLE", tdm_columns},
    {LeaderboardType::vip, "VIP_MODE_TITLE", vip_columns},
    {LeaderboardType::tc, "TC_TITLE", tc_columns},
    {LeaderboardType::occupation, "OCCUPATION_MODE_TITLE", occupation_columns},
    {LeaderboardType::diamond_mine, "DIAMOND_MINE_TITLE", diamond_mine_columns},
    {LeaderboardType::ctf, "CTF_TITLE", ctf_columns},
    {LeaderboardType::zombie, "ZOMBIE_MODE_TITLE", zombie_columns},
    {LeaderboardType::demolition, "DEMOLITION_TITLE", demolition_columns},
    {LeaderboardType::multihill, "MULTIHILL_TITLE", multihill_columns},
}};

// A stat text as a number for sorting: 0 unless the whole text is a finite
// number in range.
double numeric_value(const LeaderboardRow& row, std::size_t column) {
    // The test for column < 2 comes first because column - 2 is unsigned and would wrap for rank
    // and name.
    if (column < 2 || column - 2 >= row.values.size()) return 0.0;
    const std::string& text = row.values[column - 2];
    if (text.empty()) return 0.0;
    // strtod sets errno on a range error but does not reset it on success, so an old ERANGE would
    // turn a good number into 0.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // For "12%" the parse stops before the sign, so the text counts as 0. strtod also accepts
    // "nan", which has to go: comparing with NaN would break the ordering std::stable_sort relies
    // on.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value)) return 0.0;
    return value;
}

// Moves a scroll position and stops it at the ends. With 30 entries and 12 visible the last start
// is 18, so 15 + 5 gives 18, and 2 - 5 gives 0.
std::uint64_t scrolled(std::uint64_t first, int delta, std::uint64_t count, std::uint64_t visible) {
    if (delta < 0) {
        // Widened before the sign is changed, since the negative of the lowest int does not fit in
        // an int.
        const std::uint64_t back = static_cast<std::uint64_t>(-static_cast<std::int64_t>(delta));
        return back > first ? 0 : first - back;
    }
    if (visible >= count) return 0;
    return std::min(first + static_cast<std::uint64_t>(delta), count - visible);
}

}  // namespace
}  // namespace leaderboard_tables

std::span<const LeaderboardDefinition> leaderboard_definitions() {
    return leaderboard_tables::definitions;
}

const LeaderboardDefinition& leaderboard_definition(LeaderboardType type) {
    const auto index = static_cast<std::size_t>(type);
    const auto& table = leaderboard_tables::definitions;
    return index < table.size() ? table[index] : table[0];
}

// Needs no range check: type_ and scope_ start at 0 and change only in select_type and
// select_scope, which refuse values past the array sizes.
const LeaderboardCache& LeaderboardMenuModel::selected_cache() const {
    return caches_[static_cast<std::size_t>(type_)][static_cast<std::size_t>(scope_)];
}

LeaderboardCache& LeaderboardMenuModel::selected_cache() {
    return caches_[static_cast<std::size_t>(type_)][static_cast<std::size_t>(scope_)];
}

std::optional<std::size_t> LeaderboardMenuModel::row_index_for_account(
    std::optional<std::uint64_t> account) const {
    if (!account) return std::nullopt;
    const std::span<const LeaderboardRow> shown = rows();
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i].account_id == *account) return i;
    return std::nullopt;
}

std::optional<LeaderboardRequest> LeaderboardMenuModel::take_request() {
    if (!pending_ || request_taken_) return std::nullopt;
    request_taken_ = true;
    return pending_;
}

// Clears the sort marker but reorders nothing: a cached board keeps the row order its last sort
// left.
void LeaderboardMenuModel::reset_sort_and_scroll() {
    sorted_column_.reset();
    direction_ = LeaderboardSortDirection::none;
    first_row_ = 0;
    first_stat_column_ = 0;
}

void LeaderboardMenuModel::reset_row_interaction() {
    selected_.reset();
    hovered_.reset();
}

// A board whose load failed has loaded == false, so moving back to it asks again.
void LeaderboardMenuModel::show_selection() {
    reset_sort_and_scroll();
    reset_row_interaction();
    request_taken_ = false;
    if (selected_cache().loaded) {
        pending_.reset();
        state_ = LeaderboardLoadState::ready;
        return;
    }
    // The new id makes a late answer to an earlier request for the same type and scope fail the
    // comparison in is_pending. Ids continue from 2, as the model starts with request 1 already
    // pending.
    pending_ = LeaderboardRequest{next_request_id_++, type_, scope_};
    state_ = LeaderboardLoadState::loading;
}

// Refused while loading, because complete and fail write to the cache selected at that moment.
// Choosing the current type closes the dropdown and leaves rows, sort and scroll alone.
bool LeaderboardMenuModel::select_type(LeaderboardType type) {
    if (state_ == LeaderboardLoadState::loading ||
        static_cast<std::size_t>(type) >= leaderboard_type_count)
        return false;
    dropdown_ = LeaderboardDropdown::none;
    if (type == type_) return false;
    type_ = type;
    show_selection();
    return true;
}

bool LeaderboardMenuModel::select_scope(LeaderboardScope scope) {
    if (state_ == LeaderboardLoadState::loading ||
        static_cast<std::size_t>(scope) >= leaderboard_scope_count)
        return false;
    dropdown_ = LeaderboardDropdown::none;
    if (scope == scope_) return false;
    scope_ = scope;
    show_selection();
    return true;
}

bool LeaderboardMenuModel::toggle_dropdown(LeaderboardDropdown dropdown) {
    if (state_ == LeaderboardLoadState::loading || dropdown == LeaderboardDropdown::none)
        return false;
    dropdown_ = dropdown_ == dropdown ? LeaderboardDropdown::none : dropdown;
    return true;
}

bool LeaderboardMenuModel::close_dropdown() {
    return std::exchange(dropdown_, LeaderboardDropdown::none) != LeaderboardDropdown::none;
}

// A visible count of 0 is raised to 1, so 30 rows can scroll to index 29 at most and not past the
// last row.
bool LeaderboardMenuModel::scroll_rows(int delta, std::size_t visible_rows) {
    const std::uint64_t before = first_row_;
    first_row_ = leaderboard_tables::scrolled(first_row_, delta, rows().size(),
                                              std::max<std::size_t>(visible_rows, 1));
    return first_row_ != before;
}

bool LeaderboardMenuModel::scroll_stat_columns(int delta, std::size_t visible_stat_columns) {
    const std::uint64_t before = first_stat_column_;
    first_stat_column_ = leaderboard_tables::scrolled(first_stat_column_, delta,
                                                      leaderboard_definition(type_).stat_columns(),
                                                      visible_stat_columns);
    return first_stat_column_ != before;
}

bool LeaderboardMenuModel::select_row(std::size_t index) {
    if (state_ != LeaderboardLoadState::ready || index >= rows().size()) return false;
    selected_ = rows()[index].account_id;
    return true;
}

// No index, an index past the rows, or a board that is not ready all clear the hover; that answers
// true only if a row was hovered before.
bool LeaderboardMenuModel::hover_row(std::optional<std::size_t> index) {
    if (state_ == LeaderboardLoadState::ready && index && *index < rows().size()) {
        const std::uint64_t account = rows()[*index].account_id;
        if (hovered_ == account) return false;
        hovered_ = account;
        return true;
    }
    return std::exchange(hovered_, std::nullopt).has_value();
}

// A new column starts descending, apart from the name, which starts ascending; a further call on
// the same column flips the direction. Column 3 thus goes descending, ascending, descending.
bool LeaderboardMenuModel::sort_by(std::size_t column) {
    if (state_ != LeaderboardLoadState::ready ||
        column >= leaderboard_definition(type_).columns.size())
        return false;
    if (sorted_column_ == column) {
        direction_ = direction_ == LeaderboardSortDirection::ascending
                         ? LeaderboardSortDirection::descending
                         : LeaderboardSortDirection::ascending;
    } else {
        sorted_column_ = column;
        direction_ = column == 1 ? LeaderboardSortDirection::ascending
                                 : LeaderboardSortDirection::descending;
    }
    const bool ascending = direction_ == LeaderboardSortDirection::ascending;
    std::vector<LeaderboardRow>& shown = selected_cache().rows;
    // Descending order swaps the operands instead of negating the result, so equal values compare
    // false both ways. std::stable_sort needs that, and ties then keep their current order.
    const auto before = [&](const auto& a, const auto& b) { return ascending ? a < b : b < a; };
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const LeaderboardRow& a, const LeaderboardRow& b) {
                         if (column == 0) return before(a.rank, b.rank);
                         if (column == 1) return before(a.name, b.name);
                         // Compared as numbers because the texts would put "10" before "9".
                         return before(leaderboard_tables::numeric_value(a, column),
                                       leaderboard_tables::numeric_value(b, column));
                     });
    first_row_ = 0;
    return true;
}

bool LeaderboardMenuModel::is_pending(const LeaderboardRequest& request) const {
    return pending_ && *pending_ == request;
}

void LeaderboardMenuModel::clear_after_answer() {
    pending_.reset();
    request_taken_ = false;
    reset_sort_and_scroll();
    reset_row_interaction();
}

// Checks the whole delivery before touching the cache. After a refusal the request is still
// pending, so the caller can still answer it, for instance with fail.
bool LeaderboardMenuModel::complete(const LeaderboardRequest& request,
                                    std::vector<LeaderboardRow> delivered) {
    if (!is_pending(request)) return false;
    const std::size_t values = leaderboard_definition(request.type).stat_columns();
    for (const LeaderboardRow& row : delivered)
        if (row.name.empty() || row.values.size() != values) return false;
    // This is the cache of request.type and request.scope: a pending request means the state is
    // loading, and the selectors do not move then.
    LeaderboardCache& cache = selected_cache();
    cache.rows = std::move(delivered);
    cache.loaded = true;
    clear_after_answer();
    state_ = LeaderboardLoadState::ready;
    return true;
}

// Leaves the cache marked as not loaded. select_type ignores the current type, so a retry of the
// same board goes through activate_selection or invalidate.
bool LeaderboardMenuModel::fail(const LeaderboardRequest& request) {
    if (!is_pending(request)) return false;
    LeaderboardCache& cache = selected_cache();
    cache.rows.clear();
    cache.loaded = false;
    clear_after_answer();
    state_ = LeaderboardLoadState::failed;
    return true;
}

void LeaderboardMenuModel::invalidate() {
    for (auto& by_scope : caches_)
        for (LeaderboardCache& cache : by_scope)
            cache = {};
    pending_.reset();
    request_taken_ = false;
    activate_selection();
}

// Works while loading too, unlike the selectors: if the board is not cached, the pending request
// is replaced by one with a new id, and an answer to the old one is refused.
void LeaderboardMenuModel::activate_selection() {
    dropdown_ = LeaderboardDropdown::none;
    show_selection();
}

// The local name wins over a persona for the same account. A persona with an empty name is passed
// over, so a later one for that account can still supply the name.
void apply_retail_leaderboard_personas(std::vector<LeaderboardRow>& rows,
                                       std::uint64_t local_account_id, std::string_view local_name,
                                       std::span<const LeaderboardPersona> personas) {
    for (LeaderboardRow& row : rows) {
        if (local_account_id != 0 && row.account_id == local_account_id && !local_name.empty()) {
            row.name = std::string(local_name);
            continue;
        }
        for (const LeaderboardPersona& persona : personas)
            if (persona.account_id != 0 && persona.account_id == row.account_id &&
                !persona.name.empty()) {
                row.name = persona.name;
                break;
            }
    }
}

}  // namespace quarrion::frontend
