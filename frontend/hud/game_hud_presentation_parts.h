#pragma once
// Shared pieces of the HUD's draw-list code: command makers and the sections
// drawn by game_hud_presentation_overlays.cpp. Used only inside frontend/hud/.
#include <string>
#include <string_view>

#include "frontend/hud/game_hud_presentation.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

class GameHudModel;

namespace hud_draw {

inline constexpr ui::ColorRgba8 white{255, 255, 255, 255};

struct Frame {
    const GameHudModel& model;
    const GameHudPresentationContext& context;
    ui::DrawList& list;
    double width = 0.0;
    double height = 0.0;
};

// A window-pixel sprite with the HUD's defaults.
ui::SpriteDrawCommand sprite(std::string_view asset, double x, double y, double width,
                             double height, ui::ColorRgba8 color = white);
// A window-pixel text with the HUD's defaults. The text is final and is drawn
// as written, never looked up as a key.
ui::TextDrawCommand text(std::string_view words, std::string_view font, double size,
                         ui::DrawRect rect, ui::VerticalTextAlignment vertical,
                         ui::ColorRgba8 color = white);
// sprite and text written at the end of the frame's list, into the storage a
// kept list holds there.
ui::SpriteDrawCommand& push_sprite(Frame& frame, std::string_view asset, double x, double y,
                                   double width, double height, ui::ColorRgba8 color = white);
ui::TextDrawCommand& push_text(Frame& frame, std::string_view words, std::string_view font,
                               double size, ui::DrawRect rect, ui::VerticalTextAlignment vertical,
                               ui::ColorRgba8 color = white);
// lround(1000 x value) clamped to 0 to 1000; NaN gives 0.
std::uint16_t permille(double value);
// The decimal of a whole number given as a double, clamped to the 64-bit range.
std::string whole_number_text(double value);
// The measured width, or the byte count times a width per byte without a measure.
double measured(const HudTextMeasure& measure, std::string_view words, double size,
                double fallback_per_byte);
std::string localized_or(const GameHudPresentationContext& context, std::string_view key,
                         std::string_view fallback);

void append_score_awards(Frame& frame);
void append_damage_indicators(Frame& frame);
void append_map(Frame& frame);
void append_kill_feed(Frame& frame);
// A message in its frame, centred on `centre_x` at `bottom_up_y`; its lines
// wrap as the frame would at `wrap_y`, where it sits when nothing moves it.
void append_framed_message(Frame& frame, std::string_view words, double centre_x,
                           double bottom_up_y, ui::ColorRgba8 color, double wrap_y);
void append_big_message(Frame& frame);
void append_respawn_text(Frame& frame);
void append_toolbar(Frame& frame);
void append_palette(Frame& frame);
void append_progress_debris(Frame& frame);
void append_help_panel(Frame& frame);

}  // namespace hud_draw

}  // namespace quarrion::frontend
