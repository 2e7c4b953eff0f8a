/*
 * Holds the state of the sign-in screen: the two text fields, five buttons, busy and error texts,
 * and the phase that switches between the form and the recovery code. Pointer calls only record
 * hover, press and focus; pointer_release returns the action for the caller to carry out. The
 * caller then reports back through set_busy, set_error or show_recovery_code, and reset_form
 * returns to the form. Since those calls set the buttons in bulk, most end by letting
 * apply_steam_control restore the Steam button's own rules. Secrets are overwritten before they
 * are dropped or replaced by these transitions.
 */
#include "frontend/screens/identity/identity_menu_model.h"

#include <algorithm>
#include <utility>

#include "frontend/match/overlay_text.h"
#include "network/online/secret_store.h"

namespace quarrion::frontend {

namespace {

// These are positions in control_list, not widget ids, which start at 1: the Steam button has id 3
// and CONTINUE has id 5. Reordering the list means changing both.
constexpr std::size_t steam_control = 2;
constexpr std::size_t continue_control = 4;

bool username_byte(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '_';
}

// Overwrites the secret before letting it go; the buffer stays the
// string's, so the zeros land on the bytes that held the secret.
void wipe(std::string& text) {
    network::wipe_secret(text);
}

}  // namespace

// CONTINUE overlaps the Steam button's rectangle, which works because the two are not shown
// together: CONTINUE is visible only in the recovery phase, when the other four are hidden.
IdentityMenuModel::IdentityMenuModel()
    : control_list{{
          {1, {2152, 3200, 1008, 320}, true, true, IdentityAction::sign_in, "SIGN IN"},
          {2, {3240, 3200, 1008, 320}, true, true, IdentityAction::register_account, "REGISTER"},
          {3,
           {2152, 3584, 2096, 320},
           false,
           true,
           IdentityAction::sign_in_through_steam,
           "SIGN IN THROUGH STEAM"},
          {4, {2152, 3968, 2096, 320}, true, true, IdentityAction::play_as_guest, "PLAY AS GUEST"},
          {5, {2552, 3600, 1296, 368}, false, true, IdentityAction::continue_to_menu, "CONTINUE"},
      }} {}

IdentityMenuModel::~IdentityMenuModel() {
    wipe(secret);
}

// Gives one star for each code point, not each byte, so the mask matches what was typed: "aé" is
// three bytes and gives two stars. The first byte always counts, even if it is a continuation
// byte.
std::string IdentityMenuModel::masked_password() const {
    std::string mask;
    for (std::size_t i = 0; i < secret.size(); ++i)
        if (i == 0 || !is_utf8_continuation(secret[i])) mask += '*';
    return mask;
}

// The edges themselves do not count as hits. For x = 2152 and width 1008, only 2153 to 3159 are
// inside. The sums are widened to 64 bits so a large rectangle cannot overflow.
bool IdentityMenuModel::field_hit(ui::Rect rect, ui::Point point) {
    const std::int64_t right = std::int64_t{rect.x} + rect.width;
    const std::int64_t bottom = std::int64_t{rect.y} + rect.height;
    return point.x > rect.x && point.x < right && point.y > rect.y && point.y < bottom;
}

// Searches from the last control back, so a later one wins where two overlap. Visible but disabled
// controls are still found; pointer_release filters them out.
std::optional<std::size_t> IdentityMenuModel::hit_test(ui::Point point) const {
    for (std::size_t i = control_list.size(); i-- > 0;)
        if (control_list[i].visible && field_hit(control_list[i].bounds, point)) return i;
    return std::nullopt;
}

WidgetVisualState IdentityMenuModel::visual_state(ui::WidgetId id) const {
    const auto found = std::ranges::find(control_list, id, &IdentityControl::id);
    if (found == control_list.end() || !found->visible || !found->enabled || is_busy)
        return WidgetVisualState::disabled;
    const auto index = static_cast<std::size_t>(found - control_list.begin());
    // A pressed button looks pressed only while the pointer is over it. Dragging off shows it as
    // normal, matching the fact that releasing there does nothing.
    if (pressed == index)
        return hovered == index ? WidgetVisualState::pressed : WidgetVisualState::normal;
    return hovered == index ? WidgetVisualState::hovered : WidgetVisualState::normal;
}

void IdentityMenuModel::pointer_move(std::optional<ui::Point> point) {
    hovered = point ? hit_test(*point) : std::nullopt;
}

void IdentityMenuModel::pointer_press(std::optional<ui::Point> point) {
    if (!point) {
        hovered.reset();
        pressed.reset();
        return;
    }
    hovered = hit_test(*point);
    pressed = hovered;
    // Focus moves only while the form can be edited. A press outside both fields leaves the focus
    // where it was.
    if (!editable()) return;
    if (field_hit(username_bounds(), *point))
        focus_field = IdentityField::username;
    else if (field_hit(password_bounds(), *point))
        focus_field = IdentityField::password;
}

std::optional<IdentityAction> IdentityMenuModel::pointer_release(std::optional<ui::Point> point) {
    hovered = point ? hit_test(*point) : std::nullopt;
    // The press is consumed first, so every release ends it, even one that is refused below.
    const std::optional<std::size_t> was_pressed = std::exchange(pressed, std::nullopt);
    // Press and release must land on the same control. A release without a point leaves hovered
    // empty, so it never matches a press.
    if (is_busy || !was_pressed || was_pressed != hovered) return std::nullopt;
    const IdentityControl& control = control_list[*was_pressed];
    if (!control.visible || !control.enabled) return std::nullopt;
    return control.action;
}

void IdentityMenuModel::focus(IdentityField field) {
    if (editable()) focus_field = field;
}

void IdentityMenuModel::focus_next() {
    if (!editable()) return;
    focus_field =
        focus_field == IdentityField::username ? IdentityField::password : IdentityField::username;
}

bool IdentityMenuModel::append_text(std::string_view text) {
    // Text is taken whole or not at all, so a paste that is too long changes nothing. The limits
    // count bytes, not characters, and a refused text leaves the current error in place.
    if (!editable() || text.empty() || text.find('\0') != std::string_view::npos) return false;
    if (focus_field == IdentityField::password) {
        if (secret.size() + text.size() > password_limit) return false;
        secret.append(text);
    } else {
        if (user.size() + text.size() > username_limit || !std::ranges::all_of(text, username_byte))
            return false;
        user.append(text);
    }
    error_text.clear();
    return true;
}

bool IdentityMenuModel::erase_code_point() {
    std::string& field = focus_field == IdentityField::password ? secret : user;
    if (!editable() || field.empty()) return false;
    std::size_t cut = field.size() - 1;
    // Steps back to the first byte of the last code point. For the bytes 61 C3 A9, cut goes from 2
    // to 1 and leaves "a".
    while (cut > 0 && is_utf8_continuation(field[cut]))
        --cut;
    // Zeroed before shrinking, because resize alone would leave the removed bytes in the buffer.
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(cut), field.end(), '\0');
    field.resize(cut);
    error_text.clear();
    return true;
}

void IdentityMenuModel::clear_password() {
    wipe(secret);
}

void IdentityMenuModel::set_busy(bool busy, std::string status) {
    is_busy = busy;
    status_text = std::move(status);
    error_text.clear();
    for (IdentityControl& control : control_list)
        control.enabled = !busy;
    // The loop has just enabled or disabled every button alike. This call must come after is_busy
    // is set, since it reads it to decide on the Steam button.
    apply_steam_control();
}

// Ends the busy state and keeps both fields, so the player can correct the input and try again.
void IdentityMenuModel::set_error(std::string message) {
    is_busy = false;
    status_text.clear();
    error_text = std::move(message);
    for (IdentityControl& control : control_list)
        control.enabled = true;
    apply_steam_control();
}

void IdentityMenuModel::show_recovery_code(std::string code, std::string note) {
    wipe(secret);
    is_busy = false;
    status_text.clear();
    // The note uses the error text's place, so set_busy or an accepted edit would clear it.
    error_text = std::move(note);
    // The code moves in: this buffer is its one copy, wiped at CONTINUE.
    wipe(recovery);
    recovery = std::move(code);
    for (std::size_t i = 0; i < continue_control; ++i)
        control_list[i].visible = false;
    control_list[continue_control].visible = true;
    control_list[continue_control].enabled = true;
    // Once the phase has changed, a later Steam update cannot bring its button back over the
    // recovery code.
    current_phase = IdentityPhase::recovery_code;
    hovered.reset();
    pressed.reset();
}

// The username is kept; only the password and recovery code are wiped. The Steam state is kept
// too, and is applied last because the loop shows every form button.
void IdentityMenuModel::reset_form() {
    wipe(secret);
    status_text.clear();
    error_text.clear();
    wipe(recovery);
    current_phase = IdentityPhase::form;
    focus_field = IdentityField::username;
    control_list[continue_control].visible = false;
    control_list[continue_control].enabled = true;
    for (std::size_t i = 0; i < continue_control; ++i) {
        control_list[i].visible = true;
        control_list[i].enabled = true;
    }
    is_busy = false;
    hovered.reset();
    pressed.reset();
    apply_steam_control();
}

void IdentityMenuModel::set_steam_state(IdentitySteamState state) {
    steam = state;
    apply_steam_control();
}

void IdentityMenuModel::set_steam_available(bool available) {
    set_steam_state(available ? IdentitySteamState::ready : IdentitySteamState::unavailable);
}

void IdentityMenuModel::apply_steam_control() {
    IdentityControl& control = control_list[steam_control];
    const bool form = current_phase == IdentityPhase::form;
    if (steam == IdentitySteamState::connecting) {
        control.label = "CONNECTING TO STEAM...";
        control.visible = form;
        control.enabled = false;
    } else {
        control.label = "SIGN IN THROUGH STEAM";
        control.visible = form && steam != IdentitySteamState::unavailable;
        control.enabled = !is_busy && steam == IdentitySteamState::ready;
    }
    // A button that is disabled under the pointer loses its hover and press, so a press begun
    // before the change cannot complete if the button becomes ready again.
    if (!control.enabled && (hovered == steam_control || pressed == steam_control)) {
        hovered.reset();
        pressed.reset();
    }
}

}  // namespace quarrion::frontend
