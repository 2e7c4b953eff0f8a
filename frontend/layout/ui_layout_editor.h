#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/layout/ui_layout_store.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

// The overlay that edits the layout overrides of the active screen: select
// with the mouse, drag to move, drag the lower-right corner to resize, nudge
// with the arrows, reset, save and reload. Every change goes straight into the
// store. Points are whole design pixels. Operations that return bool answer
// whether the editor is active (the event was its own). Main thread only.
class UiLayoutEditor {
public:
    explicit UiLayoutEditor(UiLayoutStore& store) : store(store) {}

    void set_active(bool on);
    bool active() const { return active_; }
    bool dragging() const { return dragging_; }
    std::string_view selected_id() const { return selected; }
    std::string_view status() const { return status_; }
    const UiLayoutElement* selected_element() const;
    UiLayoutElement* selected_element();

    // Refreshes the elements from the screen's list, overrides applied.
    void observe(std::string screen, const ui::DrawList& list);
    // Appends the panel and the selection frame; changes nothing of the editor.
    void decorate(ui::DrawList& list) const;

    bool pointer_press(ui::Point point);
    bool pointer_move(ui::Point point);
    bool pointer_release(ui::Point point);
    bool nudge(std::int32_t dx, std::int32_t dy, bool resize);
    bool reset_selected();
    bool save();
    bool reload();

private:
    void place(UiLayoutElement& element, ui::DrawRect rect);

    UiLayoutStore& store;
    bool active_ = false;
    bool resizing = false;
    std::vector<UiLayoutElement> elements;
    std::string screen;
    std::string selected;
    ui::Point press_point;
    bool dragging_ = false;
    ui::DrawRect drag_origin;
    std::string status_;
};

}  // namespace quarrion::frontend
