#pragma once
// The sign-in screen's state: five controls, the username and password
// fields with their keyboard focus, the busy state with its status text, the
// error, the recovery code shown once after a registration and the Steam
// control. Geometry is in canvas subpixels (8 to a canvas unit); hit tests
// exclude every edge.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frontend/screens/menus/main_menu_model.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

enum class IdentityAction : std::uint8_t {
    sign_in = 0,
    register_account = 1,
    sign_in_through_steam = 2,
    play_as_guest = 3,
    continue_to_menu = 4,
};

enum class IdentityField : std::uint8_t { username = 0, password = 1 };
enum class IdentitySteamState : std::uint8_t { unavailable = 0, connecting = 1, ready = 2 };
enum class IdentityPhase : std::uint8_t { form = 0, recovery_code = 1 };

struct IdentityControl {
    ui::WidgetId id = 0;
    ui::Rect bounds;
    bool visible = true;
    bool enabled = true;
    IdentityAction action = IdentityAction::sign_in;
    std::string_view label;
};

class IdentityMenuModel {
public:
    static constexpr std::size_t username_limit = 24;   // bytes: letters, digits, '_'
    static constexpr std::size_t password_limit = 256;  // bytes, no zero byte

    IdentityMenuModel();
    IdentityMenuModel(const IdentityMenuModel&) = default;
    IdentityMenuModel& operator=(const IdentityMenuModel&) = default;
    ~IdentityMenuModel();

    std::span<const IdentityControl> controls() const { return control_list; }
    IdentityPhase phase() const { return current_phase; }
    IdentityField focused_field() const { return focus_field; }
    bool busy() const { return is_busy; }
    IdentitySteamState steam_state() const { return steam; }
    bool steam_available() const { return steam == IdentitySteamState::ready; }
    std::string_view username() const { return user; }
    std::string_view password() const { return secret; }
    std::string_view status() const { return status_text; }
    std::string_view error() const { return error_text; }
    std::string_view recovery_code() const { return recovery; }
    // One '*' per code point of the password.
    std::string masked_password() const;
    static ui::Rect username_bounds() { return {2152, 2240, 2096, 336}; }
    static ui::Rect password_bounds() { return {2152, 2784, 2096, 336}; }

    std::optional<std::size_t> hit_test(ui::Point point) const;
    static bool field_hit(ui::Rect rect, ui::Point point);
    WidgetVisualState visual_state(ui::WidgetId id) const;

    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    std::optional<IdentityAction> pointer_release(std::optional<ui::Point> point);

    void focus(IdentityField field);
    void focus_next();
    bool append_text(std::string_view text);
    bool erase_code_point();
    void clear_password();

    void set_busy(bool busy, std::string status);
    void set_error(std::string message);
    // The code moves in; `note`, when given, is a failure shown beside it.
    void show_recovery_code(std::string code, std::string note = {});
    void reset_form();
    void set_steam_state(IdentitySteamState state);
    void set_steam_available(bool available);
    void apply_steam_control();

private:
    bool editable() const { return current_phase == IdentityPhase::form && !is_busy; }

    std::array<IdentityControl, 5> control_list;
    std::string user;
    std::string secret;
    std::string status_text;
    std::string error_text;
    std::string recovery;
    IdentityPhase current_phase = IdentityPhase::form;
    IdentityField focus_field = IdentityField::username;
    std::optional<std::size_t> hovered;
    std::optional<std::size_t> pressed;
    bool is_busy = false;
    IdentitySteamState steam = IdentitySteamState::unavailable;
};

}  // namespace quarrion::frontend
