#pragma once

namespace quarrion::settings {

struct ClientSettings;

// What kinds of graphics change an edit of the settings made.
struct GraphicsApplyPlan {
    bool display_changed = false;  // fullscreen, resolution or fullscreen kind
    bool vsync_changed = false;
    bool antialiasing_changed = false;
    bool antialiasing_needs_reset = false;  // changed, and the caller wants the reset
    bool renderer_quality_changed = false;  // effect or shader quality
    bool compatibility_toggled = false;     // exactly one side uses the compatibility shaders
    bool view_changed = false;              // draw distance, interpolation or HUD scale
    bool restart_required = false;          // graphics API, texture or model quality
};

GraphicsApplyPlan plan_graphics_apply(const ClientSettings& before, const ClientSettings& after,
                                      bool skip_antialiasing_reset);

}  // namespace quarrion::settings
