/*
 * Holds the state of the connect-by-address screen and turns typing and pointer events into at
 * most one DirectConnectAction for the caller to carry out. Text edits pass through the focus and
 * character rules into endpoint_, and a refusal is left in message. A click takes two calls:
 * pointer_press() remembers the button, and pointer_release() acts only if it ends on the same
 * one. The state getters derive the look from the same rectangles and flags, so drawing and hit
 * testing agree.
 */
#include "frontend/screens/join/direct_connect_menu_model.h"

#include <algorithm>

#include "frontend/screens/menus/main_menu_model.h"

namespace quarrion::frontend {

namespace {

// The factor 8 turns canvas pixels into subpixels. CONNECT covers 269 to 396 and FAVORITE starts
// at 404, so a point in the gap hits neither.
constexpr ui::Rect input_field{267 * 8, 175 * 8, 270 * 8, 100 * 8};
constexpr ui::Rect connect_bounds{269 * 8, 292 * 8, 127 * 8, 58 * 8};
constexpr ui::Rect favourite_bounds{404 * 8, 292 * 8, 127 * 8, 58 * 8};
constexpr ui::Rect back_item{248 * 8, 542 * 8, 78 * 8, 26 * 8};

constexpr std::string_view paste_refusal =
    "Paste a host or IP address with an optional :port (up to 255 characters).";
constexpr std::string_view empty_address_refusal =
    "Type a host or IP address first, with an optional :port.";

// A missing point, meaning no pointer on the canvas, is inside nothing.
bool inside(const ui::Rect& r, const std::optional<ui::Point>& p) {
    return p && strictly_inside(r, *p);
}

bool address_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '-' || c == '.';
}

bool blank(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

}  // namespace

bool DirectConnectMenuModel::input_hovered() const {
    return inside(input_field, pointer);
}

void DirectConnectMenuModel::clear() {
    endpoint_.clear();
    message.clear();
}

bool DirectConnectMenuModel::append_character(char c) {
    return append_text(std::string_view(&c, 1));
}

// Everything is tested before the first change, which makes the edit all or nothing: with 250
// characters present, a text of 6 is refused whole rather than cut to 5. Success also clears the
// old message.
bool DirectConnectMenuModel::append_text(std::string_view text) {
    if (!focused || text.empty() || endpoint_.size() + text.size() > direct_connect_max_endpoint ||
        !std::all_of(text.begin(), text.end(), address_character))
        return false;
    endpoint_.append(text);
    message.clear();
    return true;
}

bool DirectConnectMenuModel::paste_text(std::string_view text) {
    // Focus is tested here first so that a later failure of append_text() can only be due to
    // length or characters, which is what the refusal text explains.
    if (!focused) return false;
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // A paste of nothing but blanks is ignored without a message. Blanks inside the text are not
    // removed and make append_text() refuse it.
    if (text.empty()) return false;
    if (append_text(text)) return true;
    set_error(std::string(paste_refusal));
    return false;
}

bool DirectConnectMenuModel::erase_character() {
    if (!focused || endpoint_.empty()) return false;
    endpoint_.pop_back();
    message.clear();
    return true;
}

std::optional<DirectConnectAction> DirectConnectMenuModel::submit() {
    if (endpoint_.empty()) {
        set_error(std::string(empty_address_refusal));
        return std::nullopt;
    }
    return DirectConnectAction{DirectConnectActionKind::connect, endpoint_};
}

std::optional<DirectConnectAction> DirectConnectMenuModel::submit_favourite() {
    if (endpoint_.empty()) {
        set_error(std::string(empty_address_refusal));
        return std::nullopt;
    }
    return DirectConnectAction{DirectConnectActionKind::favourite, endpoint_};
}

// Also gives the field the focus, so the player can correct the address at once.
void DirectConnectMenuModel::set_error(std::string text) {
    message = std::move(text);
    message_error = true;
    focused = true;
}

void DirectConnectMenuModel::set_notice(std::string text) {
    // The flag has to be cleared after set_error(), which sets it. A notice therefore focuses the
    // field as well.
    set_error(std::move(text));
    message_error = false;
}

void DirectConnectMenuModel::pointer_move(std::optional<ui::Point> point) {
    pointer = point;
}

void DirectConnectMenuModel::pointer_press(std::optional<ui::Point> point) {
    pointer = point;
    pointer_down = point.has_value();
    pressed_button.reset();
    // A press without a point drops any earlier press but leaves the focus as it was.
    if (!point) return;
    focused = inside(input_field, point);
    if (focused) return;
    if (inside(connect_bounds, point))
        pressed_button = DirectConnectActionKind::connect;
    else if (inside(favourite_bounds, point))
        pressed_button = DirectConnectActionKind::favourite;
    else if (inside(back_item, point))
        pressed_button = DirectConnectActionKind::back;
}

std::optional<DirectConnectAction> DirectConnectMenuModel::pointer_release(
    std::optional<ui::Point> point) {
    // The press is copied and cleared before the early returns, so every release ends it, whatever
    // comes of it.
    const bool was_down = pointer_down;
    const std::optional<DirectConnectActionKind> button = pressed_button;
    pointer = point;
    pointer_down = false;
    pressed_button.reset();
    if (!point) return std::nullopt;
    // Must come before the switch: submit() with an empty address puts the focus back on the
    // field, and a later assignment would undo that.
    focused = inside(input_field, point);
    if (focused || !was_down || !button) return std::nullopt;
    switch (*button) {
        case DirectConnectActionKind::connect:
            // The button's disabled look is not consulted, so a click on CONNECT with an empty
            // field still reaches submit() and shows its message.
            return inside(connect_bounds, point) ? submit() : std::nullopt;
        case DirectConnectActionKind::favourite:
            return inside(favourite_bounds, point) ? submit_favourite() : std::nullopt;
        case DirectConnectActionKind::back:
            if (inside(back_item, point))
                return DirectConnectAction{DirectConnectActionKind::back, {}};
            return std::nullopt;
    }
    return std::nullopt;
}

WidgetVisualState DirectConnectMenuModel::button_state(const ui::Rect& bounds,
                                                       DirectConnectActionKind kind,
                                                       bool needs_text) const {
    if (needs_text && endpoint_.empty()) return WidgetVisualState::disabled;
    if (!inside(bounds, pointer)) return WidgetVisualState::normal;
    if (!pointer_down) return WidgetVisualState::hovered;
    // With the pointer held down, only the button where the press began looks pressed. Dragging
    // from CONNECT to FAVORITE shows FAVORITE as hovered, matching a release there that does
    // nothing.
    return pressed_button == kind ? WidgetVisualState::pressed : WidgetVisualState::hovered;
}

WidgetVisualState DirectConnectMenuModel::connect_state() const {
    return button_state(connect_bounds, DirectConnectActionKind::connect, true);
}

WidgetVisualState DirectConnectMenuModel::favourite_state() const {
    return button_state(favourite_bounds, DirectConnectActionKind::favourite, true);
}

WidgetVisualState DirectConnectMenuModel::back_state() const {
    return button_state(back_item, DirectConnectActionKind::back, false);
}

}  // namespace quarrion::frontend
