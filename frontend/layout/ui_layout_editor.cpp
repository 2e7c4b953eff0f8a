/*
 * Turns pointer and key input into rectangle overrides in the layout store and draws the selection
 * over the screen. observe() has to run first, since it fills the element list that presses are
 * tested against. A press notes the element's rectangle and the point, each move works from those
 * two, and the release ends the drag. Drags and nudges both end in place(), which keeps the
 * element list and the store in step. The selection is held as an id, so it survives the list
 * being rebuilt.
 */
#include "frontend/layout/ui_layout_editor.h"

#include <algorithm>
#include <utility>

#include "frontend/localization/english_text.h"

namespace quarrion::frontend {

namespace {

// Used both for drawing the handle and for deciding whether a press resizes, so the visible square
// and the active zone agree.
constexpr double handle_size = 8.0;
constexpr std::string_view key_help =
    "Drag move | lower-right resize | arrows nudge | Shift+arrows resize | Ctrl+S save | "
    "Ctrl+R reload | Delete reset";
constexpr ui::ColorRgba8 frame_color{46, 210, 255, 255};
constexpr ui::ColorRgba8 handle_color{255, 211, 56, 255};

ui::SpriteDrawCommand solid(ui::DrawRect rect, ui::ColorRgba8 color) {
    ui::SpriteDrawCommand s;
    s.asset = "png/high/white.png";
    s.rect = rect;
    s.space = ui::CoordinateSpace::Canvas;
    s.nearest_filter = 1;
    s.color = color;
    return s;
}

// Ids and error texts have no fixed length, so a label is held to one line and shrunk to its
// rectangle.
ui::TextDrawCommand editor_label(std::string text, ui::DrawRect rect, ui::ColorRgba8 color,
                                 double size) {
    ui::TextDrawCommand t;
    t.text = std::move(text);
    t.font = "fonts/Tuffy_Bold.ttf";
    t.rect = rect;
    t.space = ui::CoordinateSpace::Canvas;
    t.size = size;
    t.max_lines = 1;
    t.horizontal = ui::HorizontalTextAlignment::Left;
    t.vertical = ui::VerticalTextAlignment::LineCenter;
    t.fit = ui::TextFit::Shrink;
    t.color = color;
    return t;
}

// The right and bottom edges are outside: with x 10 and width 20, points 10 to 29 hit. Of two
// rectangles that touch, only one holds a point on the shared edge.
bool draw_rect_contains(const ui::DrawRect& r, ui::Point p) {
    const double px = p.x;
    const double py = p.y;
    return r.x <= px && px < r.x + r.width && r.y <= py && py < r.y + r.height;
}

}  // namespace

// Any drag ends on either switch. The selection is kept when the editor closes, the status is not.
void UiLayoutEditor::set_active(bool on) {
    active_ = on;
    dragging_ = false;
    if (!on) status_.clear();
}

// The result points into the element list and is invalid after the next observe().
const UiLayoutElement* UiLayoutEditor::selected_element() const {
    if (selected.empty()) return nullptr;
    const auto it = std::find_if(elements.begin(), elements.end(),
                                 [&](const UiLayoutElement& e) { return e.id == selected; });
    return it == elements.end() ? nullptr : &*it;
}

UiLayoutElement* UiLayoutEditor::selected_element() {
    // Casting const away is valid because this overload runs only on a non-const editor.
    return const_cast<UiLayoutElement*>(std::as_const(*this).selected_element());
}

void UiLayoutEditor::observe(std::string screen_name, const ui::DrawList& list) {
    if (!active_) return;
    screen = std::move(screen_name);
    elements = store.elements(screen, list);
    // An element that is gone from the new list loses the selection. A drag still under way then
    // finds no element and changes nothing.
    if (!selected.empty() && selected_element() == nullptr) selected.clear();
}

void UiLayoutEditor::decorate(ui::DrawList& list) const {
    if (!active_) return;
    list.push(solid({5, 5, 790, 54}, {8, 13, 10, 224}));
    // Editor texts are never localisation keys, and ids and errors carry
    // bytes from a hand-edited file.
    const auto literal = [](std::string_view text) { return literal_text(text); };
    list.push(editor_label(literal("UI LAYOUT EDITOR  [F11 close]"), {12, 8, 360, 18},
                           {255, 211, 56, 255}, 13));
    list.push(editor_label(literal(selected.empty() ? "Click an element to select it" : selected),
                           {12, 26, 520, 14}, frame_color, 10));
    // The colour follows the wording: a status containing "invalid", such as the store's "invalid
    // UI layout JSON: ...", is shown in red. Rewording those messages changes the colour.
    const bool invalid = status_.find("invalid") != std::string::npos;
    list.push(editor_label(
        literal(status_.empty() ? key_help : std::string_view(status_)), {12, 41, 775, 13},
        invalid ? ui::ColorRgba8{255, 80, 80, 255} : ui::ColorRgba8{238, 238, 218, 255}, 9));
    const UiLayoutElement* element = selected_element();
    if (element == nullptr) return;
    const auto [x, y, w, h] = element->rect;
    // The frame lies inside the rectangle. For x 10, y 20, width 100 and height 40, the handle
    // starts at 102, 52.
    list.push(solid({x, y, w, 2}, frame_color));
    list.push(solid({x, y + h - 2, w, 2}, frame_color));
    list.push(solid({x, y, 2, h}, frame_color));
    list.push(solid({x + w - 2, y, 2, h}, frame_color));
    list.push(
        solid({x + w - handle_size, y + h - handle_size, handle_size, handle_size}, handle_color));
}

bool UiLayoutEditor::pointer_press(ui::Point point) {
    if (!active_) return false;
    // Searched from the back, so that of overlapping elements the one drawn last is taken.
    const auto hit =
        std::find_if(elements.rbegin(), elements.rend(),
                     [&](const UiLayoutElement& e) { return draw_rect_contains(e.rect, point); });
    if (hit == elements.rend()) {
        selected.clear();
        dragging_ = false;
        status_ = "No element selected";
        return true;
    }
    selected = hit->id;
    drag_origin = hit->rect;
    press_point = point;
    dragging_ = true;
    const auto& r = hit->rect;
    // The press is already known to be inside, so only the near edges of the corner are tested.
    // With x 10 and width 100, the zone begins at 102. An element no larger than the handle in
    // both directions can only be resized.
    resizing = point.x >= r.x + r.width - handle_size && point.y >= r.y + r.height - handle_size;
    status_ = resizing ? "Resize" : "Move";
    return true;
}

bool UiLayoutEditor::pointer_move(ui::Point point) {
    if (!active_) return false;
    UiLayoutElement* element = dragging_ ? selected_element() : nullptr;
    if (element == nullptr) return true;
    // Widened before the subtraction, so that points far apart cannot overflow.
    const double dx = static_cast<double>(std::int64_t{point.x} - press_point.x);
    const double dy = static_cast<double>(std::int64_t{point.y} - press_point.y);
    // Working from the rectangle at the press keeps moves from adding up. A width of 20 dragged by
    // -30 stops at 1, and going back to -5 gives 15.
    ui::DrawRect rect = drag_origin;
    if (resizing) {
        rect.width = std::max(drag_origin.width + dx, 1.0);
        rect.height = std::max(drag_origin.height + dy, 1.0);
    } else {
        rect.x += dx;
        rect.y += dy;
    }
    place(*element, rect);
    return true;
}

bool UiLayoutEditor::pointer_release(ui::Point point) {
    if (!active_) return false;
    // The last position is applied before the drag ends, because pointer_move() ignores points
    // once dragging_ is false.
    pointer_move(point);
    dragging_ = false;
    status_ = store.dirty() ? "Unsaved changes - Ctrl+S" : "Ready";
    return true;
}

bool UiLayoutEditor::nudge(std::int32_t dx, std::int32_t dy, bool resize) {
    if (!active_) return false;
    UiLayoutElement* element = selected_element();
    if (element == nullptr) return true;
    // Unlike a drag, a nudge starts from the current rectangle, so repeated presses add up.
    ui::DrawRect rect = element->rect;
    if (resize) {
        rect.width = std::max(rect.width + dx, 1.0);
        rect.height = std::max(rect.height + dy, 1.0);
    } else {
        rect.x += dx;
        rect.y += dy;
    }
    place(*element, rect);
    status_ = "Unsaved changes - Ctrl+S";
    return true;
}

bool UiLayoutEditor::reset_selected() {
    if (!active_) return false;
    if (selected.empty()) return true;
    // Only the store's override is removed. The rectangle held here stays until observe() reads
    // the screen again.
    store.erase(selected);
    status_ = "Selected element reset - Ctrl+S";
    return true;
}

bool UiLayoutEditor::save() {
    if (!active_) return false;
    status_ = store.save() ? "Saved ui-layout.json" : std::string(store.last_error());
    return true;
}

bool UiLayoutEditor::reload() {
    if (!active_) return false;
    // A successful load replaces unsaved changes, while a failed one leaves them in the store.
    status_ = store.load() ? "Reloaded ui-layout.json" : std::string(store.last_error());
    return true;
}

void UiLayoutEditor::place(UiLayoutElement& element, ui::DrawRect rect) {
    element.rect = rect;
    store.set(element.id, rect);
}

}  // namespace quarrion::frontend
