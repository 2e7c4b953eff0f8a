#pragma once
// The custom-match screen: backdrop, frame and title, the back item, the
// lobby list with its source selector, the selected lobby's details and the
// Join button.
#include <cstdint>
#include <span>
#include <string_view>

#include "frontend/screens/menus/main_menu_presentation.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

class CustomMatchMenuModel;

struct CustomMatchClassicLayout {
    ui::DrawRect frame;
    ui::DrawRect title;
    ui::DrawRect back;
    ui::DrawRect list_panel;
    ui::DrawRect list_header;
    ui::DrawRect source_selector;
    ui::DrawRect first_row;
    ui::DrawRect details_panel;
    ui::DrawRect details_header;
    ui::DrawRect first_detail_row;
    ui::DrawRect join_panel;
    ui::DrawRect join_button;
};

const CustomMatchClassicLayout& custom_match_classic_layout();

namespace custom_match_assets {
inline constexpr std::string_view title_font = "fonts/Harrow.ttf";
inline constexpr std::string_view header_font = "fonts/Edo.ttf";
inline constexpr std::string_view row_font = "fonts/D750-Sans-Medium.ttf";
// The 26 assets the screen draws and plays.
std::span<const MainMenuAsset> required();
}  // namespace custom_match_assets

struct CustomMatchPresentationContext {
    ui::PixelExtent window;
    std::uint16_t background_opacity = 1000;  // per mille
};

class CustomMatchPresentation {
public:
    // Throws std::invalid_argument "invalid Custom Match presentation
    // context" for a window not at least 1 x 1 or an opacity above 1000.
    ui::DrawList build(const CustomMatchMenuModel& model,
                       const CustomMatchPresentationContext& context) const;
    ui::DrawList build_layer(const CustomMatchMenuModel& model) const;
};

}  // namespace quarrion::frontend
