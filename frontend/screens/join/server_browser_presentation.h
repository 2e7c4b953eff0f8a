#pragma once
// The server browser screen: frame, source and filters, region tabs, the
// server table with its scroll bar, the status line, REFRESH and FAVORITE,
// and the selected server's map, picture, mode text and CONNECT.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/draw_list.h"

namespace quarrion::frontend {

class ServerBrowserModel;

struct ServerBrowserPresentationContext {
    ui::PixelExtent window;
    std::uint16_t background_opacity = 1000;  // per mille
    std::string status_text;                  // a key or plain text; empty draws nothing
    std::string map_preview;                  // the selected server's picture, if any
    std::size_t first_visible_row = 0;
    std::size_t visible_row_capacity = 15;  // at least 1
    std::optional<ui::Point> pointer;       // canvas units
    bool pointer_down = false;
};

class ServerBrowserPresentation {
public:
    // Throws std::invalid_argument for an unusable window or opacity, and
    // for a capacity of 0.
    ui::DrawList build(const ServerBrowserModel& model,
                       const ServerBrowserPresentationContext& context) const;
    ui::DrawList build_layer(const ServerBrowserModel& model,
                             const ServerBrowserPresentationContext& context) const;
};

// The table's part of the screen: headers with the sort marker, the rows of
// the window, highlight, favourite and password marks, the scroll bar.
void append_server_table(ui::DrawList& list, const ServerBrowserModel& model,
                         const ServerBrowserPresentationContext& context);

// "9/32 +3": the people, the capacity and the others (bots) when there are
// any.
std::string server_browser_player_text(std::uint16_t players, std::uint16_t human_players,
                                       std::uint16_t max_players);

}  // namespace quarrion::frontend
