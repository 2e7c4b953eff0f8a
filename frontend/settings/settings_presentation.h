#pragma once
#include <cstdint>

#include "frontend/settings/settings_menu_presentation.h"
#include "platform/window_port.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct SettingsPresentationContext {
    platform::WindowExtent extent;            // window pixels; both sides positive
    std::uint16_t background_opacity = 1000;  // per mille, at most 1000
};

// The fixed rectangles of the settings screen, in design-canvas units.
struct SettingsClassicLayout {
    ui::DrawRect frame;
    ui::DrawRect content;
    ui::DrawRect title;
    ui::DrawRect tab_strip;
    ui::DrawRect viewport;
    ui::DrawRect defaults_button;
    ui::DrawRect message_box;
    ui::DrawRect cancel_button;
    ui::DrawRect done_button;
};

SettingsClassicLayout settings_classic_layout(bool in_game);

// Draws the settings screen or the resolution confirmation from a snapshot.
// Stateless; every text and value comes from the snapshot.
class SettingsPresentation {
public:
    // Throws std::invalid_argument, before anything is drawn, for a window
    // extent that is not positive, an opacity above 1000, a first visible row
    // past the rows, a countdown that is not a finite non-negative number, a
    // row scalar outside [0, 1] or an open dropdown's selection past its
    // options.
    ui::DrawList build(const SettingsPresentationSnapshot& snapshot,
                       const SettingsPresentationContext& context) const;
};

}  // namespace quarrion::frontend
