/*
 * Declares the server table's columns in one array and answers what lies under a point of the
 * table. Headers, cell texts and sort comparisons are all reached through the array's entries, and
 * server_browser_column indexes it directly by sort key. That indexing and the gapless layout are
 * checked at compile time. hit_server_table reads the same column edges and the constants of
 * server_table, testing header, rows, arrows and bar in that order.
 */
#include "frontend/screens/join/server_browser_columns.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "frontend/localization/english_text.h"
#include "frontend/screens/join/server_browser_presentation.h"

namespace quarrion::frontend {

namespace {

char browser_column_fold(char c) {
    // Folds ASCII letters only, independent of the locale; other bytes pass unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Byte order after folding ASCII case, each byte signed, so bytes above 0x7F
// sort before every ASCII byte; a prefix sorts first.
bool browser_column_text_before(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<signed char>(browser_column_fold(a[i]));
        const auto y = static_cast<signed char>(browser_column_fold(b[i]));
        if (x != y) return x < y;
    }
    // Equal texts give false, which keeps the order strict as sorting needs. "Alpha" and
    // "alphabet" agree over 5 bytes, so 5 < 8 puts "Alpha" first.
    return a.size() < b.size();
}

constexpr std::array<ServerBrowserColumn, server_sort_column_count> browser_table_columns{{
    {ServerSortColumn::name, "NAME", 69, 103,
     // A server's own name and map may be of any length: squeezed into the
     // cell they would be unreadable, so they end in an ellipsis instead.
     ui::TextFit::Ellipsis, [](const ServerBrowserEntry& e) { return literal_text(e.name); },
     [](const ServerBrowserEntry& a, const ServerBrowserEntry& b, const ServerBrowserModel&) {
         return browser_column_text_before(a.name, b.name);
     }},
    {ServerSortColumn::players, "PLAYERS", 172, 68, ui::TextFit::ScaleToWidth,
     [](const ServerBrowserEntry& e) {
         return server_browser_player_text(e.players, e.human_players, e.max_players);
     },
     // Players, then capacity.
     [](const ServerBrowserEntry& a, const ServerBrowserEntry& b, const ServerBrowserModel&) {
         return std::tie(a.players, a.max_players) < std::tie(b.players, b.max_players);
     }},
    {ServerSortColumn::map, "MAP", 240, 100, ui::TextFit::Ellipsis,
     [](const ServerBrowserEntry& e) { return literal_text(e.map); },
     [](const ServerBrowserEntry& a, const ServerBrowserEntry& b, const ServerBrowserModel&) {
         return browser_column_text_before(a.map, b.map);
     }},
    {ServerSortColumn::mode, "MODE", 340, 132, ui::TextFit::ScaleToWidth,
     [](const ServerBrowserEntry& e) { return e.mode_title; },
     [](const ServerBrowserEntry& a, const ServerBrowserEntry& b, const ServerBrowserModel& m) {
         return browser_column_text_before(m.mode_title(a.mode_title), m.mode_title(b.mode_title));
     }},
    {ServerSortColumn::ping, "PING", 472, 45, ui::TextFit::ScaleToWidth,
     [](const ServerBrowserEntry& e) { return std::to_string(e.ping_ms); },
     [](const ServerBrowserEntry& a, const ServerBrowserEntry& b, const ServerBrowserModel&) {
         return a.ping_ms < b.ping_ms;
     }},
}};

// Each key has its row, in the enumeration's order, and the columns meet
// edge to edge across the table.
constexpr bool browser_columns_in_order() {
    std::int32_t x = server_table::left;
    for (std::size_t i = 0; i < browser_table_columns.size(); ++i) {
        if (static_cast<std::size_t>(browser_table_columns[i].key) != i ||
            browser_table_columns[i].left != x)
            return false;
        x += browser_table_columns[i].width;
    }
    // The right edge is inclusive, hence the + 1: 69 + 103 + 68 + 100 + 132 + 45 = 517.
    return x == server_table::right + 1;
}
static_assert(browser_columns_in_order());
// The model's page and the drawn table have to agree: 270 units at 18 a row make 15 rows.
static_assert(ServerBrowserModel::default_visible_rows == server_table::row_capacity);

}  // namespace

std::span<const ServerBrowserColumn> server_browser_columns() {
    return browser_table_columns;
}

const ServerBrowserColumn& server_browser_column(ServerSortColumn key) {
    const auto index = static_cast<std::size_t>(key);
    return index < browser_table_columns.size() ? browser_table_columns[index]
                                                : browser_table_columns.back();
}

double server_table::thumb_y(std::size_t first, std::size_t last) {
    // With first 5 and last 10 the thumb's top is at 182 + 102 = 284; with first equal to last it
    // stops at 386.
    return thumb_top + thumb_travel * static_cast<double>(first) / static_cast<double>(last);
}

std::optional<ServerTableHit> hit_server_table(ui::Point point) {
    using Part = ServerTableHit::Part;
    namespace t = server_table;
    // Tested first because areas overlap: the ping column runs to x 516 while the upper arrow
    // starts at 512, and there the header wins. A point right of the columns falls through to the
    // arrow test.
    if (point.y >= t::header_top && point.y <= t::header_bottom) {
        for (const ServerBrowserColumn& column : browser_table_columns)
            if (point.x >= column.left && point.x < column.left + column.width)
                return ServerTableHit{Part::header, column.key};
        // Right of the columns the band holds the upper arrow.
    } else if (point.x >= t::left && point.x <= t::right && point.y >= t::top &&
               point.y <= t::bottom) {
        ServerTableHit hit{Part::row};
        // y 208 gives 17 / 18 = 0, y 209 gives 1 and the last y, 460, gives 14. Whether an entry
        // lies in that row is left to the caller.
        hit.row = static_cast<std::size_t>((point.y - t::top) / t::row_height);
        return hit;
    }
    if (t::scroll_up.contains(point)) return ServerTableHit{Part::scroll_up};
    if (t::scroll_down.contains(point)) return ServerTableHit{Part::scroll_down};
    if (t::scroll_track.contains(point)) {
        ServerTableHit hit{Part::scroll_track};
        // Inverse of thumb_y, taken at the thumb's middle, which starts at 182 + 30 = 212: y 314
        // gives 102 / 204 = 0.5. Near the bar's ends the value leaves the range 0 to 1, such as
        // -28 / 204 at y 184.
        hit.fraction = (point.y - (t::thumb_top + t::thumb_height / 2.0)) / t::thumb_travel;
        return hit;
    }
    return std::nullopt;
}

}  // namespace quarrion::frontend
