#pragma once
// The connect-by-address screen: one address field, the CONNECT and FAVORITE
// buttons, a back item and a message line. It hands out what the player asked
// for and neither parses nor checks the address.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/screens/menus/main_menu_model.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

enum class DirectConnectActionKind : std::uint8_t { connect = 0, favourite = 1, back = 2 };

struct DirectConnectAction {
    DirectConnectActionKind kind = DirectConnectActionKind::connect;
    std::string endpoint;  // the typed text; empty for back

    friend bool operator==(const DirectConnectAction&, const DirectConnectAction&) = default;
};

inline constexpr std::size_t direct_connect_max_endpoint = 255;

// Points in canvas subpixels, hit strictly inside. The address holds at most
// 255 characters of A-Z, a-z, 0-9, ':', '-' and '.'; edits apply only while
// the field has the focus, and a text is taken whole or not at all.
class DirectConnectMenuModel {
public:
    std::string_view endpoint() const { return endpoint_; }
    std::string_view error() const { return message; }
    bool message_is_error() const { return message_error; }
    bool input_focused() const { return focused; }
    bool input_hovered() const;

    void focus_input() { focused = true; }
    void clear();
    bool append_character(char c);
    bool append_text(std::string_view text);
    // Surrounding blanks are dropped; a paste that still does not fit the
    // field leaves it unchanged and says what may be pasted.
    bool paste_text(std::string_view text);
    bool erase_character();

    // With an empty field nothing is submitted and the screen's message
    // asks for an address.
    std::optional<DirectConnectAction> submit();
    std::optional<DirectConnectAction> submit_favourite();
    void set_error(std::string text);
    void set_notice(std::string text);

    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    std::optional<DirectConnectAction> pointer_release(std::optional<ui::Point> point);

    // The buttons' looks from the pointer; never focused. CONNECT and
    // FAVORITE are disabled while the field is empty.
    WidgetVisualState connect_state() const;
    WidgetVisualState favourite_state() const;
    WidgetVisualState back_state() const;

private:
    WidgetVisualState button_state(const ui::Rect& bounds, DirectConnectActionKind kind,
                                   bool needs_text) const;

    std::string endpoint_;
    std::string message;
    bool message_error = true;
    std::optional<ui::Point> pointer;
    std::optional<DirectConnectActionKind> pressed_button;
    bool pointer_down = false;
    bool focused = true;
};

}  // namespace quarrion::frontend
