#pragma once
// The server browser's state: the refresh generations, the servers found for
// the current one, the source, region and filters, the sort, the rows shown
// and the selection. It draws nothing and starts no refresh; the frontend
// runs the refresh it asks for and hands back the servers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/match/server_connect_request.h"

namespace quarrion::frontend {

enum class ServerBrowserSource : std::uint8_t {
    internet = 0,  // every server of the public list
    official = 1,  // official servers of the chosen region, or without one
    user = 2,      // neither official nor found on the local network
    favorites = 3,
    history = 4,
    friends = 5,
    local_network = 6,
};
inline constexpr std::uint8_t server_browser_source_count = 7;

enum class ServerBrowserRegion : std::uint8_t {
    us_west = 0,
    us_east = 1,
    europe = 2,
    australia = 3
};

// The texts the browser draws for a source ("INTERNET_ALL" ... "LOCAL") and a
// region ("US_WEST" ... "AUSTRALIA"); a value out of range reads as the first.
std::string_view localization_key(ServerBrowserSource source);
std::string_view localization_key(ServerBrowserRegion region);

// "us_west", "us_east", "europe", "australia": the region's name in
// server_region.txt.
std::string_view server_region_name(ServerBrowserRegion region);
// Only the exact lower-case names.
std::optional<ServerBrowserRegion> parse_server_region(std::string_view text);

// The header columns from left to right; server_browser_columns.h gives
// each its header, place, order and cell.
enum class ServerSortColumn : std::uint8_t { name = 0, players = 1, map = 2, mode = 3, ping = 4 };
inline constexpr std::size_t server_sort_column_count = 5;

struct ServerBrowserRefreshRequest {
    std::uint64_t generation = 0;
    ServerBrowserSource source = ServerBrowserSource::internet;
    std::optional<ServerBrowserRegion> region;  // the official source only
    friend bool operator==(const ServerBrowserRefreshRequest&,
                           const ServerBrowserRefreshRequest&) = default;
};

// One row of the browser. The texts come from servers as they sent them, but
// for the mode's keys, which the frontend's mode table gives.
struct ServerBrowserEntry {
    std::string name;
    std::string host;  // empty for a match reached through Steam only
    std::uint16_t port = 0;
    std::uint16_t query_port = 0;
    std::uint16_t ping_ms = 0;
    std::string map;
    std::string mode_title;        // a text key ("TDM_TITLE")
    std::string mode;              // the mode key ("tdm")
    std::string mode_description;  // a text key
    std::string region;            // as the list gives it, lower case
    std::string texture_skin;
    std::uint16_t players = 0;
    std::uint16_t max_players = 0;  // 0: unknown
    bool classic = false;
    bool official = false;
    bool favourite = false;
    bool history = false;  // joined earlier in this run
    bool friend_server = false;
    bool lan = false;
    bool available = true;
    bool joinable = true;
    std::string server_identifier;  // the server's own, as the list gives it
    bool identity_ticket = false;
    std::uint64_t steam_host_id = 0;
    std::uint16_t human_players = 0;
    bool password_required = false;

    // "steam:" and the id for a match reached through Steam only, else
    // "zhq://" host ":" port.
    std::string identifier() const;
};

// Main thread only. Selection is kept by identifier, so it follows its row
// through sorting and merging.
class ServerBrowserModel {
public:
    // The rows the table's drawn height holds (server_table::row_capacity).
    static constexpr std::size_t default_visible_rows = 15;

    std::span<const ServerBrowserEntry> servers() const { return entries; }
    std::span<const std::size_t> visible_indices() const { return rows; }
    void clear();

    ServerBrowserSource source() const { return current_source; }
    // A change of source or region stops a running refresh: its answers are
    // dropped, and the frontend begins a new one.
    void set_source(ServerBrowserSource source);
    // One step back for a negative direction, else one forward, wrapping.
    void cycle_source(int direction);
    ServerBrowserRegion region() const { return current_region; }
    void set_region(ServerBrowserRegion region);
    void cycle_region(int direction);
    bool region_tabs_visible() const { return current_source == ServerBrowserSource::official; }
    bool show_empty_servers() const { return show_empty; }
    bool show_full_servers() const { return show_full; }
    void set_show_empty_servers(bool show);
    void set_show_full_servers(bool show);

    // Starts a new refresh: a new generation (wrapping from the largest value
    // to 1), an empty list and no selection.
    ServerBrowserRefreshRequest begin_refresh();
    // Takes a valid row while the generation's refresh runs.
    bool accept_response(std::uint64_t generation, ServerBrowserEntry entry);
    bool finish_refresh(std::uint64_t generation);
    void replace_servers(std::vector<ServerBrowserEntry> rows);
    bool refreshing() const { return is_refreshing; }
    std::uint64_t refresh_generation() const { return generation; }
    // Merges a valid row into the one of the same server, or appends it.
    bool upsert(ServerBrowserEntry entry);

    ServerSortColumn sort_column() const { return current_sort; }
    bool sort_descending() const { return descending; }
    // Sorts by the column; choosing it again reverses the order.
    void select_sort_column(ServerSortColumn column);
    // How a mode's title key reads in the player's language, for sorting.
    using ModeTitleLookup = std::function<std::string(std::string_view)>;
    void set_mode_title_lookup(ModeTitleLookup lookup);
    // The key through the lookup; the key itself until one is installed.
    std::string mode_title(std::string_view key) const;

    const ServerBrowserEntry* selected() const;
    std::optional<std::size_t> selected_visible_row() const;
    bool select_visible_row(std::size_t row);
    void clear_selection() { selection.reset(); }
    // Selects the row; a double click also answers its connect request.
    std::optional<ServerConnectRequest> activate_visible_row(std::size_t row,
                                                             std::uint8_t click_count);
    bool can_connect() const;
    std::optional<ServerConnectRequest> connect_request() const;
    // Flips the selected row's favourite mark; false when nothing is
    // selected.
    bool toggle_selected_favourite();

    std::size_t visible_row_capacity() const { return capacity; }
    void set_visible_row_capacity(std::size_t rows);
    std::size_t first_visible_row() const { return first_row; }
    void set_first_visible_row(std::size_t row);
    void scroll_rows(int delta);
    void scroll_to_fraction(double fraction);
    double scroll_fraction() const;
    std::size_t maximum_first_visible_row() const;

private:
    bool visible(const ServerBrowserEntry& entry) const;
    void rebuild_visible();
    void sort_visible();
    void preserve_or_clear_selection();
    void clamp_scroll();
    void stop_refresh();
    void advance_generation();
    bool less(const ServerBrowserEntry& a, const ServerBrowserEntry& b) const;

    std::vector<ServerBrowserEntry> entries;
    std::vector<std::size_t> rows;  // positions in entries, in display order
    std::optional<std::string> selection;
    ModeTitleLookup mode_title_lookup;
    ServerBrowserSource current_source = ServerBrowserSource::internet;
    ServerBrowserRegion current_region = ServerBrowserRegion::us_west;
    ServerSortColumn current_sort = ServerSortColumn::ping;
    bool descending = false;
    bool show_full = true;
    bool show_empty = true;
    std::size_t capacity = default_visible_rows;
    std::size_t first_row = 0;
    std::uint64_t generation = 0;
    bool is_refreshing = false;
    // The rows are in the order a rebuild gives (not re-sorted in place by a
    // column choice since), so a new row can be inserted instead.
    bool rows_in_rebuild_order = true;
};

}  // namespace quarrion::frontend
