/*
 * Turns the servers of one refresh into the filtered, sorted and scrolled list the browser shows.
 * Entries stay in arrival order, while rows holds indices into them; changes to the entries,
 * source, filters or sort end in rebuild_rows, which recomputes the indices and the scroll limit.
 * The selection is an index into entries as well, so it keeps its server when rows are reordered
 * or hidden. A refresh runs from begin_refresh through accept_response to finish_refresh, tied
 * together by the generation number.
 */
#include "frontend/screens/menus/server_browser_model.h"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

#include "frontend/localization/english_text.h"
#include "frontend/settings/server_region_file.h"

namespace quarrion::frontend {

namespace {

constexpr const auto& region_names = server_region_names;

// Strict ascending order for one column. Texts compare byte by byte, so capital letters sort
// before small ones.
bool less_by(ServerSortColumn column, const ServerBrowserEntry& a, const ServerBrowserEntry& b) {
    switch (column) {
        case ServerSortColumn::name:
            return a.name < b.name;
        case ServerSortColumn::players:
            // Equal player counts are ordered by the limit: 4 of 8 comes before 4 of 16.
            return std::tie(a.players, a.max_players) < std::tie(b.players, b.max_players);
        case ServerSortColumn::map:
            return a.map < b.map;
        case ServerSortColumn::mode:
            return a.mode_key < b.mode_key;
        case ServerSortColumn::ping:
            return a.ping_ms < b.ping_ms;
    }
    return false;
}

}  // namespace

std::string_view server_region_name(ServerBrowserRegion region) {
    const auto index = static_cast<std::size_t>(region);
    return index < region_names.size() ? region_names[index] : std::string_view{};
}

std::optional<ServerBrowserRegion> parse_server_region(std::string_view text) {
    for (std::size_t i = 0; i < region_names.size(); ++i)
        if (region_names[i] == text) return static_cast<ServerBrowserRegion>(i);
    return std::nullopt;
}

std::string ServerBrowserEntry::identifier() const {
    if (steam_host_id != 0) return "steam:" + std::to_string(steam_host_id);
    return "zhq://" + address + ":" + std::to_string(port);
}

std::string server_browser_row_name(const ServerBrowserEntry& entry) {
    return literal_text(entry.name);
}

ServerBrowserRefreshRequest ServerBrowserModel::begin_refresh() {
    // Wrapping to 1 keeps 0 for the state before the first refresh.
    generation = generation == std::numeric_limits<std::uint64_t>::max() ? 1 : generation + 1;
    is_refreshing = true;
    entries.clear();
    // The selection is an index into the list just cleared, so it has to go too, or selected()
    // would read past the end.
    selection.reset();
    first_row = 0;
    rebuild_rows();
    ServerBrowserRefreshRequest request{generation, current_source, std::nullopt};
    if (current_source == ServerBrowserSource::official) request.region = current_region;
    return request;
}

bool ServerBrowserModel::accept_response(std::uint64_t response_generation,
                                         ServerBrowserEntry entry) {
    if (!is_refreshing || response_generation != generation) return false;
    entries.push_back(std::move(entry));
    // Appending leaves earlier indices valid, so the selection still names the same server while
    // answers arrive.
    rebuild_rows();
    return true;
}

void ServerBrowserModel::finish_refresh(std::uint64_t response_generation) {
    // The end of an older refresh must not stop the one now running.
    if (response_generation == generation) is_refreshing = false;
}

// Only filters the entries already held; it starts no refresh and keeps the selection. Values
// outside the enumeration are ignored.
void ServerBrowserModel::set_source(ServerBrowserSource source) {
    if (static_cast<std::uint8_t>(source) >= server_browser_source_count) return;
    current_source = source;
    first_row = 0;
    rebuild_rows();
}

void ServerBrowserModel::cycle_source(int step) {
    const int count = server_browser_source_count;
    // The remainder of a negative number is negative in C++, hence the added count. One step back
    // from source 0 gives -1, then 6, the last source.
    const int next = ((static_cast<int>(current_source) + step) % count + count) % count;
    set_source(static_cast<ServerBrowserSource>(next));
}

void ServerBrowserModel::set_show_empty_servers(bool show) {
    show_empty = show;
    rebuild_rows();
}

void ServerBrowserModel::set_show_full_servers(bool show) {
    show_full = show;
    rebuild_rows();
}

void ServerBrowserModel::select_sort_column(ServerSortColumn column) {
    // Must read sort_column before the next line replaces it. A new column starts ascending, and a
    // further choice of the same one flips the direction.
    sort_descending = sort_column == column && !sort_descending;
    sort_column = column;
    rebuild_rows();
}

const ServerBrowserEntry* ServerBrowserModel::row(std::uint64_t index) const {
    return index < rows.size() ? &entries[rows[index]] : nullptr;
}

void ServerBrowserModel::set_first_visible_row(std::uint64_t row_index) {
    // The last start that still fills the window: 40 rows with 15 visible allow at most 25.
    const std::uint64_t last = rows.size() > visible_rows ? rows.size() - visible_rows : 0;
    first_row = std::min(row_index, last);
}

void ServerBrowserModel::scroll_rows(int step) {
    // The index is unsigned, so 0 - 1 would wrap to a huge value and be clamped to the end of the
    // list. A step of any size moves one row.
    if (step < 0 && first_row == 0) return;
    set_first_visible_row(step < 0 ? first_row - 1 : first_row + (step > 0 ? 1 : 0));
}

// The index counts from the start of the filtered list, not from the top of the window. The
// selection stores the entry behind it.
std::optional<ServerConnectRequest> ServerBrowserModel::activate_visible_row(
    std::uint64_t row_index, std::uint32_t clicks) {
    if (row_index >= rows.size()) return std::nullopt;
    selection = rows[row_index];
    if (clicks < 2) return std::nullopt;
    return connect_request();
}

std::optional<std::uint64_t> ServerBrowserModel::selected_visible_row() const {
    if (!selection) return std::nullopt;
    const auto it = std::find(rows.begin(), rows.end(), *selection);
    // A filter may hide the selected server. It then has no row here, though selected() and
    // connect_request() still answer it.
    if (it == rows.end()) return std::nullopt;
    return static_cast<std::uint64_t>(it - rows.begin());
}

const ServerBrowserEntry* ServerBrowserModel::selected() const {
    return selection ? &entries[*selection] : nullptr;
}

std::optional<ServerConnectRequest> ServerBrowserModel::connect_request() const {
    const ServerBrowserEntry* entry = selected();
    if (!entry) return std::nullopt;
    ServerConnectRequest request;
    request.identifier = entry->identifier();
    request.host = entry->address;
    request.port = entry->port;
    request.map = entry->map;
    request.mode = entry->mode_key;
    request.ui_skin = entry->skin;
    request.identity_required = entry->identity_ticket;
    request.steam_host_id = entry->steam_host_id;
    return request;
}

bool ServerBrowserModel::toggle_selected_favourite() {
    if (!selection) return false;
    entries[*selection].favorite = !entries[*selection].favorite;
    // Under the favourites source an unmarked server drops out of the rows at once but stays
    // selected.
    rebuild_rows();
    return true;
}

bool ServerBrowserModel::passes_filters(const ServerBrowserEntry& entry) const {
    if (!show_empty && entry.players == 0) return false;
    // A limit of 0 does not count as full; without that test 0 of 0 players would be hidden.
    if (!show_full && entry.max_players != 0 && entry.players >= entry.max_players) return false;
    switch (current_source) {
        case ServerBrowserSource::official:
            return entry.official;
        case ServerBrowserSource::user:
            return !entry.official;
        case ServerBrowserSource::favorites:
            return entry.favorite;
        case ServerBrowserSource::history:
            return entry.joined;
        case ServerBrowserSource::friends:
            return entry.friend_server;
        case ServerBrowserSource::internet:
        case ServerBrowserSource::local_network:
            return true;
    }
    return true;
}

void ServerBrowserModel::rebuild_rows() {
    rows.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (passes_filters(entries[i])) rows.push_back(i);
    if (sort_column) {
        const ServerSortColumn column = *sort_column;
        // Descending order swaps the arguments instead of negating the result, since a negated
        // test would call equal entries less than each other. Equal entries keep their arrival
        // order in both directions.
        std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
            return sort_descending ? less_by(column, entries[b], entries[a])
                                   : less_by(column, entries[a], entries[b]);
        });
    }
    // The list may have become shorter, so the old scroll position is clamped again.
    set_first_visible_row(first_row);
}

std::string ServerBrowserModel::mode_title(std::string_view key) const {
    return mode_title_lookup ? mode_title_lookup(key) : std::string(key);
}

}  // namespace quarrion::frontend
