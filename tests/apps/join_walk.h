#pragma once
// What the walks that join a listed match share: the server browser as the
// client draws it with one row.
#include <utility>
#include <vector>

#include "frontend/screens/join/server_browser_model.h"
#include "frontend/screens/join/server_browser_presentation.h"
#include "tests/support/walk_screen.h"
#include "ui/draw_list.h"

namespace quarrion::walk {

// The browser with one row as the client draws it: plain, hovered and
// selected (a click on the row selects it).
inline std::vector<ui::DrawList> browser_with(frontend::ServerBrowserSource source,
                                              frontend::ServerBrowserEntry entry) {
    frontend::ServerBrowserModel model;
    model.set_source(source);
    const frontend::ServerBrowserRefreshRequest request = model.begin_refresh();
    model.accept_response(request.generation, std::move(entry));
    model.finish_refresh(request.generation);
    frontend::ServerBrowserPresentationContext context;
    context.window = {testing::walk_window_width, testing::walk_window_height};
    std::vector<ui::DrawList> states;
    states.push_back(frontend::ServerBrowserPresentation{}.build(model, context));
    context.pointer = ui::Point{200, 200};
    states.push_back(frontend::ServerBrowserPresentation{}.build(model, context));
    context.pointer.reset();
    model.select_visible_row(0);
    states.push_back(frontend::ServerBrowserPresentation{}.build(model, context));
    return states;
}

}  // namespace quarrion::walk
