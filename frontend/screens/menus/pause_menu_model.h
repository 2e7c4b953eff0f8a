#pragma once
// The in-match pause menu's state: which rows the match offers, the hovered
// and pressed button and an optional message box. Keys are the frontend's;
// geometry is in canvas pixels of the 800 x 600 design canvas.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/draw_list.h"

namespace quarrion::frontend {

enum class PauseMenuAction : std::uint8_t {
    resume = 0,
    change_class = 1,
    change_team = 2,
    ugc_constructs = 3,
    ugc_game_data = 4,
    settings = 5,
    disconnect = 6,
    save = 7,
    quit = 8,
    message_first = 9,
    message_second = 10,
};

enum class PauseMenuMessage : std::uint8_t {
    map_saved = 0,
    map_saved_before_quit = 1,
    map_save_failed = 2,
    quit_without_saving = 3,
};

// The match facts the pause menu's rows depend on.
struct PauseMenuServerState {
    std::uint8_t game_mode = 0;  // 7 VIP, 10 tutorial, 12 map creator
    std::uint8_t team = 0;       // 2 and 3 are the playing teams
    std::uint8_t class_id = 0;   // 10 and 11 are the VIP classes
    std::uint64_t available_class_count = 0;
    bool team_class_locked = false;
    bool team_choice_open = false;
    bool match_ended = false;
    bool map_creator = false;
    bool ugc_host = false;
};

struct PauseMenuEnvironment {
    bool change_class_visible = false;
    bool change_team_visible = false;
    bool change_class_enabled = false;
    bool change_team_enabled = false;
    bool ugc_constructs_visible = false;
    bool ugc_game_data_visible = false;
    bool ugc_constructs_enabled = false;
    bool ugc_game_data_enabled = false;
    bool ugc_host = false;  // save and quit instead of disconnect
    // Why a shown row cannot act, as a text key; empty while it can.
    std::string_view change_class_reason;
    std::string_view change_team_reason;

    friend bool operator==(const PauseMenuEnvironment&, const PauseMenuEnvironment&) = default;
};

PauseMenuEnvironment pause_menu_environment_for(const PauseMenuServerState& state);

class PauseMenuModel {
public:
    explicit PauseMenuModel(PauseMenuEnvironment environment = {}) : env(environment) {}

    // Any value outside the nine rows gives the resume rectangle.
    static ui::Rect action_bounds(PauseMenuAction action);
    const PauseMenuEnvironment& environment() const { return env; }
    bool action_visible(PauseMenuAction action) const;
    // The rows are dead while a message is shown, the message buttons while
    // none is.
    bool action_enabled(PauseMenuAction action) const;
    // The text key saying why a shown row cannot act; empty for a row that
    // can, or that a message box holds.
    std::string_view disabled_reason(PauseMenuAction action) const;

    void show_message(PauseMenuMessage shown);
    void hide_message();
    std::optional<PauseMenuMessage> message() const { return message_; }
    bool message_has_two_buttons() const;
    ui::Rect message_button_bounds(PauseMenuAction action) const;

    std::optional<PauseMenuAction> hit_test(std::optional<ui::Point> point) const;
    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    // A button fires when pressed and released over it without leaving it.
    std::optional<PauseMenuAction> pointer_release(std::optional<ui::Point> point);
    std::optional<PauseMenuAction> hovered() const { return hovered_; }
    std::optional<PauseMenuAction> pressed() const { return pressed_; }

private:
    PauseMenuEnvironment env;
    std::optional<PauseMenuAction> hovered_;
    std::optional<PauseMenuAction> pressed_;
    std::optional<PauseMenuMessage> message_;
};

}  // namespace quarrion::frontend
