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
    official = 1,
    user = 2,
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

// "us_west", "us_east", "europe", "australia": the region's name in
// server_region.txt.
std::string_view server_region_name(ServerBrowserRegion region);
// Only the exact lower-case names.
std::optional<ServerBrowserRegion> parse_server_region(std::string_view text);

// The header columns from left to right.
enum class ServerSortColumn : std::uint8_t { name = 0, players = 1, map = 2, mode = 3, ping = 4 };

struct ServerBrowserRefreshRequest {
    std::uint64_t generation = 0;
    ServerBrowserSource source = ServerBrowserSource::internet;
    std::optional<ServerBrowserRegion> region;  // the official source only
    friend bool operator==(const ServerBrowserRefreshRequest&,
                           const ServerBrowserRefreshRequest&) = default;
};

// One row of the browser. The texts come from servers as they sent them.
struct ServerBrowserEntry {
    std::string name;
    std::string address;
    std::uint16_t port = 0;
    std::uint16_t query_port = 0;
    std::string map;
    std::string mode_key;
    std::string mode_title_key;
    std::string region;
    std::string skin;
    std::uint16_t players = 0;
    std::uint16_t max_players = 0;
    std::uint16_t ping_ms = 0;
    std::uint64_t steam_host_id = 0;
    bool official = false;
    bool password = false;
    bool identity_ticket = false;
    bool favorite = false;
    bool joined = false;
    bool friend_server = false;

    // "steam:" and the id for a Steam-hosted server, else "zhq://" address
    // ":" port.
    std::string identifier() const;
};

// The row's name as the browser draws it: always shown as written, never
// looked up as a text key.
std::string server_browser_row_name(const ServerBrowserEntry& entry);

// Main thread only.
class ServerBrowserModel {
public:
    // The rows of 18 design units between y 191 and 460.
    static constexpr std::uint64_t visible_rows = 15;

    // Starts a new refresh: a new generation (wrapping from the largest value
    // to 1), an empty list and no selection.
    ServerBrowserRefreshRequest begin_refresh();
    // Adds the entry when the generation is the current one and its refresh
    // is still running.
    bool accept_response(std::uint64_t generation, ServerBrowserEntry entry);
    void finish_refresh(std::uint64_t generation);
    bool refreshing() const { return is_refreshing; }
    std::uint64_t refresh_generation() const { return generation; }
    std::span<const ServerBrowserEntry> servers() const { return entries; }

    ServerBrowserSource source() const { return current_source; }
    void set_source(ServerBrowserSource source);
    // Steps through the seven sources, wrapping at both ends.
    void cycle_source(int step);
    ServerBrowserRegion region() const { return current_region; }
    void set_region(ServerBrowserRegion region) { current_region = region; }
    bool region_tabs_visible() const { return current_source == ServerBrowserSource::official; }
    bool show_empty_servers() const { return show_empty; }
    bool show_full_servers() const { return show_full; }
    void set_show_empty_servers(bool show);
    void set_show_full_servers(bool show);
    // How a mode's title key reads in the player's language; the key itself
    // until the frontend installs the lookup.
    using ModeTitleLookup = std::function<std::string(std::string_view)>;
    void set_mode_title_lookup(ModeTitleLookup lookup) { mode_title_lookup = std::move(lookup); }
    std::string mode_title(std::string_view key) const;
    // Sorts by the column; choosing it again reverses the order.
    void select_sort_column(ServerSortColumn column);

    // The rows the source and the filters let through, in sort order.
    std::uint64_t row_count() const { return rows.size(); }
    const ServerBrowserEntry* row(std::uint64_t index) const;
    std::uint64_t first_visible_row() const { return first_row; }
    std::uint64_t visible_row_capacity() const { return visible_rows; }
    void set_first_visible_row(std::uint64_t row);
    void scroll_rows(int step);

    // Selects the row; a double click also answers its connect request.
    std::optional<ServerConnectRequest> activate_visible_row(std::uint64_t row,
                                                             std::uint32_t clicks);
    std::optional<std::uint64_t> selected_visible_row() const;
    const ServerBrowserEntry* selected() const;
    std::optional<ServerConnectRequest> connect_request() const;
    // Flips the selected entry's favourite mark; false when nothing is
    // selected.
    bool toggle_selected_favourite();

private:
    void rebuild_rows();
    bool passes_filters(const ServerBrowserEntry& entry) const;

    std::vector<ServerBrowserEntry> entries;
    std::vector<std::size_t> rows;  // indices into entries
    std::optional<std::size_t> selection;
    std::uint64_t generation = 0;
    bool is_refreshing = false;
    ServerBrowserSource current_source = ServerBrowserSource::internet;
    ServerBrowserRegion current_region = ServerBrowserRegion::us_west;
    bool show_empty = true;
    bool show_full = true;
    std::optional<ServerSortColumn> sort_column;
    bool sort_descending = false;
    std::uint64_t first_row = 0;
    ModeTitleLookup mode_title_lookup;
};

}  // namespace quarrion::frontend
