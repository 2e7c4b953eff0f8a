#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/screens/profile/player_profile_menu_model.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct PlayerProfilePresentationContext {
    enum class ControlState : std::uint8_t { normal = 0, hover = 1, pressed = 2 };

    std::int32_t width = 0;  // window pixels
    std::int32_t height = 0;
    std::uint16_t background_alpha = 1000;  // per mille
    ControlState back_state = ControlState::normal;
    ControlState achievements_state = ControlState::normal;
    ControlState filter_state = ControlState::normal;
    // The words in front of the composed kill/death and level lines; the
    // frontend gives them localised, the keys stand in otherwise.
    std::string kill_death_label = "KILL_DEATH_RATIO";
    std::string level_label = "LEVEL";
    // The load failed for a reason the frontend shows on the status line (a
    // refused or unreachable service): the panel says the profile could not
    // be loaded rather than that there is none.
    bool load_failed = false;
};

// The classic profile layout in canvas units; the frontend hit-tests its
// pointer input against the same rectangles.
struct PlayerProfileLayout {
    ui::DrawRect frame{130, 28, 540, 543};
    ui::DrawRect stats_panel{166, 146, 464, 308};
    ui::DrawRect title{250, 11, 300, 80};
    ui::DrawRect tabs{152, 100, 496, 33};
    ui::DrawRect player_name{186, 150, 200, 22};  // clear of the panel's corner
    ui::DrawRect kill_death_ratio{400, 147, 210, 20};
    ui::DrawRect filter{420, 143, 200, 30};
    ui::DrawRect rows{162, 185, 476, 260};
    ui::DrawRect summary_rows{162, 185, 476, 263};
    ui::DrawRect scrollbar{614, 185, 22, 260};
    ui::DrawRect summary_scrollbar{614, 185, 22, 263};
    ui::DrawRect back_button{152, 492, 240, 60};
    ui::DrawRect achievements_button{405, 492, 240, 60};
};

PlayerProfileLayout player_profile_classic_layout();

namespace player_profile_presentation_assets {
inline constexpr std::string_view title_font = "fonts/Harrow.ttf";
inline constexpr std::string_view tab_font = "fonts/Edo.ttf";
inline constexpr std::string_view row_font = "fonts/D750-Sans-Medium.ttf";
inline constexpr std::string_view arrow_up =
    "png/ui/common_elements/scroll_bar/scroll_bar_arrow_up.png";
inline constexpr std::string_view arrow_down =
    "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png";
}  // namespace player_profile_presentation_assets

// A figure of the level bars: a whole number without decimals, otherwise six
// significant digits.
std::string player_profile_number_text(double value);

class PlayerProfilePresentation {
public:
    // Throws std::invalid_argument "invalid player profile presentation
    // context" for an empty window or an alpha above 1000.
    static ui::DrawList build(const PlayerProfileMenuModel& model,
                              const PlayerProfilePresentationContext& context);
};

}  // namespace quarrion::frontend
