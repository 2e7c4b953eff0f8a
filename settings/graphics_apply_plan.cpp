/*
 * Compares two settings snapshots and turns the differences into independent flags, so one edit
 * can set several at once. Neither snapshot is changed and nothing is applied here. Fields outside
 * these comparisons, such as max_frame_rate, leave the plan as it is.
 */
#include "settings/graphics_apply_plan.h"

#include "settings/client_settings.h"

namespace quarrion::settings {

GraphicsApplyPlan plan_graphics_apply(const ClientSettings& before, const ClientSettings& after,
                                      bool skip_antialiasing_reset) {
    const GraphicsSettings& old_graphics = before.graphics;
    const GraphicsSettings& new_graphics = after.graphics;
    GraphicsApplyPlan plan;
    // A change of the fullscreen kind alone counts too, even while windowed.
    plan.display_changed = before.main.fullscreen != after.main.fullscreen ||
                           old_graphics.resolution != new_graphics.resolution ||
                           old_graphics.fullscreen_mode != new_graphics.fullscreen_mode;
    plan.vsync_changed = old_graphics.vsync != new_graphics.vsync;
    plan.antialiasing_changed = old_graphics.antialiasing != new_graphics.antialiasing;
    // The skip argument clears this flag alone; antialiasing_changed stays true, so the caller
    // still learns of the edit.
    plan.antialiasing_needs_reset = plan.antialiasing_changed && !skip_antialiasing_reset;
    plan.renderer_quality_changed = old_graphics.effect_quality != new_graphics.effect_quality ||
                                    old_graphics.shader_quality != new_graphics.shader_quality;
    // Compares which side of the line each quality is on, not the qualities themselves. Moving
    // between two qualities other than compatibility sets renderer_quality_changed but leaves this
    // false, while moving to or from compatibility sets both.
    plan.compatibility_toggled = (old_graphics.shader_quality == ShaderQuality::compatibility) !=
                                 (new_graphics.shader_quality == ShaderQuality::compatibility);
    // Written as a negated equality so that a NaN on either side counts as a change.
    plan.view_changed = old_graphics.draw_distance != new_graphics.draw_distance ||
                        old_graphics.render_interpolation != new_graphics.render_interpolation ||
                        !(old_graphics.hud_scale == new_graphics.hud_scale);
    plan.restart_required = old_graphics.graphics_api != new_graphics.graphics_api ||
                            old_graphics.texture_quality != new_graphics.texture_quality ||
                            old_graphics.model_quality != new_graphics.model_quality;
    return plan;
}

}  // namespace quarrion::settings
