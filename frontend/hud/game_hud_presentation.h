#pragma once
// Builds the in-match HUD's draw list from the HUD model, in HUD pixels
// (top-left origin, y downwards); the caller scales it into window pixels.
// Stateless: every call returns a fresh list and changes nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/draw_list.h"

namespace quarrion::frontend {

class GameHudModel;

using HudTextMeasure = std::function<double(std::string_view text, double size)>;

struct GameHudPresentationContext {
    ui::PixelExtent extent;
    int award_text_opacity = 1000;        // per mille; above 1000 counts as 1000
    HudTextMeasure measure_hud_text;      // "fonts/Harrow.ttf"; may be empty
    HudTextMeasure measure_feed_text;     // "fonts/D750-Sans-Medium.ttf"; may be empty
    HudTextMeasure measure_message_text;  // "fonts/Edo.ttf"; may be empty
    bool local_player_participates = true;
    bool local_player_alive = true;
    std::function<std::string(std::string_view key)> localize;  // may be empty
};

// The HUD scale: the setting clamped to 1 to 4; 0 means one step per 1080
// window pixels of height (at least 1); a non-finite setting gives 1.
double retail_hud_scale(double setting, std::int32_t window_height);
// The HUD canvas: the window extent divided by the scale, each side rounded
// and at least 1; the window extent itself at scale 1.
ui::PixelExtent hud_canvas_extent(ui::PixelExtent window, double scale);

// The help panel as it is drawn: its lines, a line that would be drawn
// below the smallest readable size broken at its spaces into rows of their
// own; the text size; the dark backdrop and each line's box, in HUD pixels.
struct HelpPanelLayout {
    std::vector<std::string> lines;
    double text_size = 20.0;
    ui::DrawRect backdrop;
    std::vector<ui::DrawRect> line_boxes;
    ui::DrawRect close_hint;  // the close hint's box, right aligned in it
};

// The smallest help text size; a line that fits the panel only smaller wraps.
inline constexpr double min_help_text_size = 12.0;

// The help panel of this frame; nothing while it is hidden or has no lines.
std::optional<HelpPanelLayout> help_panel_layout(const GameHudModel& model,
                                                 const GameHudPresentationContext& context);

// The big message's bottom-up y: 0.8 x the height, or lower on the screen
// when the help panel would cover its frame there, so that the frame starts
// just below the panel.
double big_message_bottom_up_y(const GameHudModel& model,
                               const GameHudPresentationContext& context);

class GameHudPresentation {
public:
    ui::DrawList build(const GameHudModel& model, const GameHudPresentationContext& context) const;
    // build written into a list, which is cleared first; a list kept from
    // frame to frame reuses its commands' storage.
    void build_into(ui::DrawList& list, const GameHudModel& model,
                    const GameHudPresentationContext& context) const;
};

}  // namespace quarrion::frontend
