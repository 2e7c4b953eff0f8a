/*
 * Keeps the servers found so far and works out which of them to show. The entries hold the merged
 * servers, and the rows hold positions in the entries after filtering and sorting, so the rows
 * must be emptied or rebuilt whenever the entries are cleared. Answers of a refresh enter through
 * accept_response, which hands only those of the running generation to upsert. A change of source,
 * filter or title lookup goes through rebuild_visible, which also repairs the selection and the
 * scroll. The selection is stored as identifier text and looked up again on each use.
 */
#include "frontend/screens/join/server_browser_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "frontend/screens/join/server_browser_columns.h"
#include "frontend/settings/server_region_file.h"

namespace quarrion::frontend {

namespace {

// Indexed by the value of ServerBrowserSource, so the order must follow the enum. A text left out
// would compile and read as empty.
constexpr std::array<std::string_view, server_browser_source_count> browser_source_keys = {
    "INTERNET_ALL", "INTERNET_OFFICIAL", "INTERNET_USER", "FAVORITES",
    "HISTORY",      "FRIENDS",           "LOCAL"};
// Also what visible compares an entry's region with, so changing a text here changes the official
// filter too.
constexpr std::array<std::string_view, 4> browser_region_keys = {"US_WEST", "US_EAST", "EUROPE",
                                                                 "AUSTRALIA"};

// Changes ASCII letters only and does not depend on the locale.
char browser_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A row's region matches the region's key with '-' read as '_' and case
// ignored.
bool browser_region_matches(std::string_view row, std::string_view key) {
    if (row.size() != key.size()) return false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        // "us-west" matches "US_WEST": the dash becomes an underscore, then both sides are
        // lowered. Only the row is mapped, as the keys already use underscores.
        const char c = row[i] == '-' ? '_' : row[i];
        if (browser_lower(c) != browser_lower(key[i])) return false;
    }
    return true;
}

// A row needs a way to be reached, either a host with a port or a Steam id, and must be marked
// available.
bool browser_row_valid(const ServerBrowserEntry& entry) {
    return ((!entry.host.empty() && entry.port != 0) || entry.steam_host_id != 0) &&
           entry.available;
}

// With a host on both sides, host and port alone decide and Steam ids are ignored. Otherwise the
// ids must be equal and not 0, since two rows without an id would match each other.
bool same_browser_server(const ServerBrowserEntry& a, const ServerBrowserEntry& b) {
    if (!a.host.empty() && !b.host.empty()) return a.port == b.port && a.host == b.host;
    return a.steam_host_id != 0 && a.steam_host_id == b.steam_host_id;
}

int browser_step(int direction) {
    return direction < 0 ? -1 : 1;
}

}  // namespace

std::string_view localization_key(ServerBrowserSource source) {
    const auto index = static_cast<std::size_t>(source);
    return index < browser_source_keys.size() ? browser_source_keys[index] : browser_source_keys[0];
}

std::string_view localization_key(ServerBrowserRegion region) {
    const auto index = static_cast<std::size_t>(region);
    return index < browser_region_keys.size() ? browser_region_keys[index] : browser_region_keys[0];
}

// A value out of range gives empty text here, where localization_key falls back to the first key.
std::string_view server_region_name(ServerBrowserRegion region) {
    const auto index = static_cast<std::size_t>(region);
    return index < server_region_names.size() ? server_region_names[index] : std::string_view{};
}

// The index found becomes the enum value, so server_region_names must keep the order of
// ServerBrowserRegion.
std::optional<ServerBrowserRegion> parse_server_region(std::string_view text) {
    for (std::size_t i = 0; i < server_region_names.size(); ++i)
        if (server_region_names[i] == text) return static_cast<ServerBrowserRegion>(i);
    return std::nullopt;
}

// The host wins when an entry has both a host and a Steam id. The selection compares this text.
std::string ServerBrowserEntry::identifier() const {
    if (host.empty() && steam_host_id != 0) return "steam:" + std::to_string(steam_host_id);
    return "zhq://" + host + ":" + std::to_string(port);
}

// The wrap skips 0, which is the value of a model that has not advanced yet.
void ServerBrowserModel::advance_generation() {
    generation = generation == std::numeric_limits<std::uint64_t>::max() ? 1 : generation + 1;
}

// Leaves the generation alone when no refresh runs. Otherwise late answers fail both tests in
// accept_response.
void ServerBrowserModel::stop_refresh() {
    if (!is_refreshing) return;
    is_refreshing = false;
    advance_generation();
}

// Source, region, filters, sort and capacity stay as they are. The generation advances even when
// no refresh was running.
void ServerBrowserModel::clear() {
    entries.clear();
    rows.clear();
    rows_in_rebuild_order = true;
    selection.reset();
    is_refreshing = false;
    first_row = 0;
    advance_generation();
}

void ServerBrowserModel::set_source(ServerBrowserSource source) {
    if (source == current_source) return;
    current_source = source;
    // Reset before the rebuild, so the new source starts at its top row. The entries stay and are
    // filtered anew for it.
    first_row = 0;
    stop_refresh();
    rebuild_visible();
}

void ServerBrowserModel::cycle_source(int direction) {
    const int count = server_browser_source_count;
    // Adding count keeps the remainder from going negative: one step back from 0 is (0 - 1 + 7) %
    // 7 = 6, the last source.
    const int next = (static_cast<int>(current_source) + browser_step(direction) + count) % count;
    set_source(static_cast<ServerBrowserSource>(next));
}

void ServerBrowserModel::set_region(ServerBrowserRegion region) {
    if (region == current_region) return;
    current_region = region;
    stop_refresh();
}

void ServerBrowserModel::cycle_region(int direction) {
    const int count = static_cast<int>(browser_region_keys.size());
    const int next = (static_cast<int>(current_region) + browser_step(direction) + count) % count;
    set_region(static_cast<ServerBrowserRegion>(next));
}

// If the filter hides the selected row, the rebuild drops the selection, and showing the row again
// does not bring it back.
void ServerBrowserModel::set_show_empty_servers(bool show) {
    show_empty = show;
    rebuild_visible();
}

void ServerBrowserModel::set_show_full_servers(bool show) {
    show_full = show;
    rebuild_visible();
}

ServerBrowserRefreshRequest ServerBrowserModel::begin_refresh() {
    advance_generation();
    is_refreshing = true;
    entries.clear();
    rows.clear();
    // An empty list counts as ordered, so the answers can be inserted one by one.
    rows_in_rebuild_order = true;
    selection.reset();
    first_row = 0;
    // The caller must hand this generation back with each answer and at the finish, or both are
    // refused.
    ServerBrowserRefreshRequest request{generation, current_source, std::nullopt};
    if (current_source == ServerBrowserSource::official) request.region = current_region;
    return request;
}

bool ServerBrowserModel::accept_response(std::uint64_t response_generation,
                                         ServerBrowserEntry entry) {
    if (!is_refreshing || response_generation != generation) return false;
    return upsert(std::move(entry));
}

// A late finish of an older refresh returns false and leaves the running one alone. The rows stay
// after a finish.
bool ServerBrowserModel::finish_refresh(std::uint64_t response_generation) {
    if (!is_refreshing || response_generation != generation) return false;
    is_refreshing = false;
    return true;
}

// Also ends a running refresh, through clear. Invalid rows are dropped, and of two rows for one
// server the later wins, except that a favourite mark on either is kept.
void ServerBrowserModel::replace_servers(std::vector<ServerBrowserEntry> new_rows) {
    clear();
    for (ServerBrowserEntry& entry : new_rows)
        upsert(std::move(entry));
}

bool ServerBrowserModel::upsert(ServerBrowserEntry entry) {
    if (!browser_row_valid(entry)) return false;
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const auto& stored) {
        return same_browser_server(stored, entry);
    });
    if (same != entries.end()) {
        // Read before the move overwrites the stored entry. A merge can set the mark but not
        // remove it: stored true and incoming false stays true.
        const bool favourite = same->favourite || entry.favourite;
        *same = std::move(entry);
        same->favourite = favourite;
        // The new values may move the row or hide it, so its old place cannot be kept.
        rebuild_visible();
        return true;
    }
    entries.push_back(std::move(entry));
    // After a column choice, ties may stand in the order of the former column, not of the entries.
    // The rebuild restores entry order among ties and sets the flag again.
    if (!rows_in_rebuild_order) {
        rebuild_visible();
        return true;
    }
    // A new last row lands where a rebuild's stable sort would put it: after
    // every row it does not sort before. No shown row leaves, so the
    // selection and the scroll stand.
    const std::size_t added = entries.size() - 1;
    // For rows that sort as 20, 40, 40, a new 40 goes in at position 3, behind its equals.
    if (visible(entries[added]))
        rows.insert(std::upper_bound(rows.begin(), rows.end(), added,
                                     [&](std::size_t a, std::size_t b) {
                                         return descending ? less(entries[b], entries[a])
                                                           : less(entries[a], entries[b]);
                                     }),
                    added);
    return true;
}

void ServerBrowserModel::select_sort_column(ServerSortColumn column) {
    if (column == current_sort) {
        descending = !descending;
    } else {
        current_sort = column;
        descending = false;
    }
    // Sorts the rows from their present order, so ties keep the former order: by map and then by
    // mode leaves servers of one mode in map order.
    sort_visible();
    rows_in_rebuild_order = false;
}

// New titles can change the order by mode, hence the rebuild. An empty lookup makes mode_title
// return the raw key again.
void ServerBrowserModel::set_mode_title_lookup(ModeTitleLookup lookup) {
    mode_title_lookup = std::move(lookup);
    rebuild_visible();
}

std::string ServerBrowserModel::mode_title(std::string_view key) const {
    return mode_title_lookup ? mode_title_lookup(key) : std::string(key);
}

bool ServerBrowserModel::less(const ServerBrowserEntry& a, const ServerBrowserEntry& b) const {
    return server_browser_column(current_sort).before(a, b, *this);
}

bool ServerBrowserModel::visible(const ServerBrowserEntry& entry) const {
    if (!entry.available) return false;
    // A maximum of 0 is unknown, so such a server does not count as full.
    if (!show_full && entry.max_players != 0 && entry.players == entry.max_players) return false;
    if (!show_empty && entry.players == 0) return false;
    switch (current_source) {
        case ServerBrowserSource::internet:
            return true;
        case ServerBrowserSource::official:
            // An official server that names no region shows under each region.
            if (entry.region.empty()) return entry.official;
            return entry.official &&
                   browser_region_matches(entry.region, localization_key(current_region));
        case ServerBrowserSource::user:
            return !entry.official && !entry.lan;
        case ServerBrowserSource::favorites:
            return entry.favourite;
        case ServerBrowserSource::history:
            return entry.history;
        case ServerBrowserSource::friends:
            return entry.friend_server;
        case ServerBrowserSource::local_network:
            return entry.lan;
    }
    return false;
}

// The order matters: the selection is checked against the new rows, and the scroll is limited by
// their new number.
void ServerBrowserModel::rebuild_visible() {
    rows.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (visible(entries[i])) rows.push_back(i);
    sort_visible();
    rows_in_rebuild_order = true;
    preserve_or_clear_selection();
    clamp_scroll();
}

void ServerBrowserModel::sort_visible() {
    // The mode column's lookup runs per comparison; 512 rows sort in well
    // under a frame, so the titles are not cached between rebuilds.
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        // Descending swaps the arguments instead of negating the result. A negated test would be
        // true for equal rows, which the sort does not allow.
        return descending ? less(entries[b], entries[a]) : less(entries[a], entries[b]);
    });
}

void ServerBrowserModel::preserve_or_clear_selection() {
    if (selection && !selected_visible_row()) selection.reset();
}

// Points into the entries, so the pointer must not be kept across a change of the list.
const ServerBrowserEntry* ServerBrowserModel::selected() const {
    if (!selection) return nullptr;
    for (const ServerBrowserEntry& entry : entries)
        if (entry.identifier() == *selection) return &entry;
    return nullptr;
}

// Gives the position among the shown rows, not the one in the entries.
std::optional<std::size_t> ServerBrowserModel::selected_visible_row() const {
    if (!selection) return std::nullopt;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (entries[rows[i]].identifier() == *selection) return i;
    return std::nullopt;
}

// A row out of range leaves the former selection in place.
bool ServerBrowserModel::select_visible_row(std::size_t row) {
    if (row >= rows.size()) return false;
    selection = entries[rows[row]].identifier();
    return true;
}

std::optional<ServerConnectRequest> ServerBrowserModel::activate_visible_row(
    std::size_t row, std::uint8_t click_count) {
    if (!select_visible_row(row)) return std::nullopt;
    // Exactly 2, so the third click of a quick series does not ask to connect again.
    if (click_count != 2) return std::nullopt;
    return connect_request();
}

bool ServerBrowserModel::can_connect() const {
    const ServerBrowserEntry* entry = selected();
    return entry && entry->available && entry->joinable;
}

std::optional<ServerConnectRequest> ServerBrowserModel::connect_request() const {
    if (!can_connect()) return std::nullopt;
    // can_connect has just found the selected entry, so selected is not null here.
    const ServerBrowserEntry& entry = *selected();
    ServerConnectRequest request;
    request.identifier = entry.identifier();
    request.host = entry.host;
    request.port = entry.port;
    request.map = entry.map;
    request.mode = entry.mode;
    request.ui_skin = entry.texture_skin;
    request.classic = entry.classic;
    request.server_id = entry.server_identifier;
    request.identity_required = entry.identity_ticket;
    request.steam_host_id = entry.steam_host_id;
    return request;
}

bool ServerBrowserModel::toggle_selected_favourite() {
    if (!selection) return false;
    for (ServerBrowserEntry& entry : entries) {
        if (entry.identifier() != *selection) continue;
        entry.favourite = !entry.favourite;
        // Only the favorites source filters by the mark. There an unmarked row leaves the list and
        // takes the selection with it.
        if (current_source == ServerBrowserSource::favorites) rebuild_visible();
        return true;
    }
    return false;
}

// With 40 rows and a capacity of 15 the last start is 25. The test keeps the unsigned subtraction
// from wrapping.
std::size_t ServerBrowserModel::maximum_first_visible_row() const {
    return rows.size() > capacity ? rows.size() - capacity : 0;
}

void ServerBrowserModel::clamp_scroll() {
    first_row = std::min(first_row, maximum_first_visible_row());
}

void ServerBrowserModel::set_visible_row_capacity(std::size_t new_capacity) {
    capacity = new_capacity == 0 ? 1 : new_capacity;
    clamp_scroll();
}

void ServerBrowserModel::set_first_visible_row(std::size_t row) {
    first_row = capacity >= rows.size() ? 0 : std::min(row, maximum_first_visible_row());
}

void ServerBrowserModel::scroll_rows(int delta) {
    const std::size_t last = maximum_first_visible_row();
    if (delta < 0) {
        // Widened before the negation, because the smallest int has no positive counterpart in
        // int.
        const auto up = static_cast<std::size_t>(-static_cast<long long>(delta));
        first_row = first_row < up ? 0 : first_row - up;
    } else {
        const auto down = static_cast<std::size_t>(delta);
        // Compares the distance left, so no sum can overflow. With last 25 and first_row 23, a
        // step of 5 finds 2 < 5 and stops at 25.
        first_row = last - std::min(first_row, last) < down ? last : first_row + down;
    }
}

void ServerBrowserModel::scroll_to_fraction(double fraction) {
    // NaN would pass through the clamp, and its conversion to an integer is undefined. Infinities
    // are ignored as well.
    if (!std::isfinite(fraction)) return;
    // The conversion rounds down: 0.5 of a last start of 25 is 12.5 and gives row 12.
    first_row = static_cast<std::size_t>(std::clamp(fraction, 0.0, 1.0) *
                                         static_cast<double>(maximum_first_visible_row()));
}

double ServerBrowserModel::scroll_fraction() const {
    // Also keeps the division below from dividing by 0 when the rows just fit.
    if (capacity >= rows.size()) return 0.0;
    return static_cast<double>(first_row) / static_cast<double>(rows.size() - capacity);
}

}  // namespace quarrion::frontend
