#pragma once
// The create-match screen's drawing: a stateless builder of the draw list
// from the menu's presentation record.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/window_port.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct CreateMatchMenuPresentation;

namespace create_match_presentation_assets {
inline constexpr std::string_view row_font = "fonts/D750-Sans-Bold.ttf";
inline constexpr std::string_view title_font = "fonts/Edo.ttf";
// Left cap, middle and right cap of the normal, hovered and pressed looks.
inline constexpr std::array<std::string_view, 9> button_assets{
    "png/ui/common_elements/buttons/button_large_left.png",
    "png/ui/common_elements/buttons/button_large_mid.png",
    "png/ui/common_elements/buttons/button_large_right.png",
    "png/ui/common_elements/buttons/button_large_hover_left.png",
    "png/ui/common_elements/buttons/button_large_hover_mid.png",
    "png/ui/common_elements/buttons/button_large_hover_right.png",
    "png/ui/common_elements/buttons/button_large_press_left.png",
    "png/ui/common_elements/buttons/button_large_press_mid.png",
    "png/ui/common_elements/buttons/button_large_press_right.png"};
inline constexpr std::array<std::string_view, 9> start_button_assets{
    "png/ui/common_elements/buttons/button_large_start_left_default.png",
    "png/ui/common_elements/buttons/button_large_start_mid_default.png",
    "png/ui/common_elements/buttons/button_large_start_right_default.png",
    "png/ui/common_elements/buttons/button_large_start_left_hover.png",
    "png/ui/common_elements/buttons/button_large_start_mid_hover.png",
    "png/ui/common_elements/buttons/button_large_start_right_hover.png",
    "png/ui/common_elements/buttons/button_large_start_left_press.png",
    "png/ui/common_elements/buttons/button_large_start_mid_press.png",
    "png/ui/common_elements/buttons/button_large_start_right_press.png"};
}  // namespace create_match_presentation_assets

struct CreateMatchPresentationContext {
    platform::WindowExtent window;
    std::uint16_t background_opacity = 1000;  // per mille
    std::string_view status;                  // empty: no status box
};

class CreateMatchPresentation {
public:
    // Throws std::invalid_argument, drawing nothing, for an empty window, an
    // opacity above 1000 or a record whose scroll, geometry or value index
    // is out of range.
    ui::DrawList build(const CreateMatchMenuPresentation& record,
                       const CreateMatchPresentationContext& context) const;
};

// The lobby panel: name, the player page, team summary and chat.
void append_players(ui::DrawList& list, const CreateMatchMenuPresentation& record);

}  // namespace quarrion::frontend
