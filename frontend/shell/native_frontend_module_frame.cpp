// One presented frame: the boot preload's pump, the active draw list with its
// slide layers, the prepare pass before the frame opens and the draw pass.
#include <string>
#include <variant>

#include "core/diagnostic.h"
#include "frontend/layout/screen_composition.h"
#include "frontend/match/loading_presentation.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/presentation/presentation_room.h"

namespace quarrion::frontend {

namespace {

constexpr std::int64_t frame_budget_us = 8'000;
constexpr double boot_texture_share = 0.8;
constexpr std::string_view rejected_draw = "an active frontend draw command was rejected";

}  // namespace

// Turns the window's pixel width into design units by dividing by the viewport's scale: 1600
// pixels at scale 2.0 give 800. Without a viewport, or with a scale that is not positive, it
// answers 800, the canvas's own design width. The negated comparison also catches a NaN scale, and
// so the division never sees zero.
double NativeFrontendModule::Impl::transition_design_width(ui::PixelExtent extent) const {
    const auto viewport = canvas.viewport(extent);
    if (!viewport || !(viewport->scale > 0.0)) return 800.0;
    return extent.width / viewport->scale;
}

// Joins two stages into one bar. While textures load, their progress is scaled by 0.8, so half of
// them show as 0.4. Once they are done, the kept draw lists fill the rest: 3 of 12 prepared give
// 0.8 + 0.2 * 0.25 = 0.85.
assets::PreloadSnapshot NativeFrontendModule::Impl::boot_progress() const {
    assets::PreloadSnapshot snapshot = texture_preloader.snapshot();
    snapshot.progress *= boot_texture_share;
    // Partial moves on to the second stage just as Complete does, so an incomplete batch does not
    // hold the bar back.
    if (snapshot.state == assets::PreloadBatchState::Complete ||
        snapshot.state == assets::PreloadBatchState::Partial) {
        // No lists counts as fully prepared, which avoids dividing by zero; the cast keeps the
        // division from being cut to an integer.
        const double prepared = screen_draw_lists.empty() ? 1.0
                                                          : static_cast<double>(preload_cursor) /
                                                                screen_draw_lists.size();
        snapshot.progress = boot_texture_share + (1.0 - boot_texture_share) * prepared;
        // The textures' finished state is hidden until the cursor reaches the last list; otherwise
        // the boot screen would report the end while warm-up still runs.
        if (preload_cursor < screen_draw_lists.size())
            snapshot.state = assets::PreloadBatchState::Running;
    }
    return snapshot;
}

// Gives the boot loading screen while the preload is active, without asking navigation. After that
// it gives the active screen's list, or during a slide a composition of background, previous
// screen and active screen.
ui::DrawList NativeFrontendModule::Impl::build_active_draw_list(ui::PixelExtent extent,
                                                                UiLayoutEditor* observer) const {
    if (boot_preload_active) {
        const assets::PreloadSnapshot snapshot = boot_progress();
        LoadingPresentationContext context;
        context.extent = extent;
        context.opacity = 1000;
        return build_boot_loading_screen(boot_loading_snapshot(snapshot), context);
    }

    const FrontendScreen active = navigation.active().value_or(FrontendScreen::MainMenu);
    ui::DrawList active_list = build_screen_draw_list(active, extent, observer);
    const FrontendShellModel& shell = navigation.shell();
    const std::optional<FrontendScreen> previous =
        shell.previous() ? frontend_screen_of(*shell.previous()) : std::nullopt;
    // Both conditions are needed: an active screen can still be off its resting place when there
    // is no previous one to draw.
    if (!previous && shell.active_offset() == 0.0) return active_list;
    ui::DrawList previous_list;
    if (previous) previous_list = build_screen_draw_list(*previous, extent, observer);

    ui::DrawList composed;
    composed.reserve(active_list.size() + previous_list.size() + 1);
    // The shared background stays still under both sliding screens.
    for (const ui::DrawCommand& command : active_list.commands()) {
        // Takes only the first window-space background of the active list and pushes it without an
        // offset, ahead of both layers.
        const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
        if (sprite && sprite->asset == shared_background_asset &&
            sprite->space == ui::CoordinateSpace::Window) {
            composed.push(*sprite);
            break;
        }
    }
    const double design_width = transition_design_width(extent);
    // The previous screen goes in first, so the active one is drawn over it. Each layer gets its
    // shift in design units and in pixels: an offset of 0.5 at 1600 pixels and scale 2.0 is 400
    // and 800.
    if (previous)
        append_transition_layer(composed, previous_list, shell.previous_offset() * design_width,
                                shell.previous_offset() * extent.width);
    append_transition_layer(composed, active_list, shell.active_offset() * design_width,
                            shell.active_offset() * extent.width);
    return composed;
}

bool NativeFrontendModule::Impl::prepare_command(const ui::DrawCommand& command) {
    if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
        return sprites.prepare_sprite(*sprite);
    if (const auto* text_command = std::get_if<ui::TextDrawCommand>(&command))
        return text.prepare_text(*text_command);
    // Whatever is neither sprite nor text is taken to be a name plate. A new alternative in the
    // variant needs its own branch here and in draw_command, or std::get throws.
    return text.prepare_name_plate(std::get<ui::PlayerNamePlateDrawRequest>(command));
}

// Only a refused sprite copies the renderer's error here. The text branches leave last_error
// alone, and render_frame supplies a general sentence if it is still empty.
bool NativeFrontendModule::Impl::draw_command(const ui::DrawCommand& command) {
    if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command)) {
        if (sprites.draw_sprite(*sprite)) return true;
        last_error = std::string(ui_renderer.last_error());
        return false;
    }
    if (const auto* text_command = std::get_if<ui::TextDrawCommand>(&command))
        return text.draw_text(*text_command);
    return text.draw_name_plate(std::get<ui::PlayerNamePlateDrawRequest>(command));
}

bool NativeFrontendModule::Impl::render_frame() {
    const PerformanceScope scope("render_frame", frame_budget_us);
    // Dropped first, so no early return below can leave the previous frame's scene behind; a new
    // one is kept only at the very end.
    presentation_room->drop_interpolation_scene();
    const platform::WindowExtent drawable = window.drawable_extent();
    // A window without area is no failure. Returning before the pump also means the boot preload
    // does not advance meanwhile.
    if (drawable.width == 0 || drawable.height == 0) return true;
    if (boot_preload_active) {
        if (!pump_frontend_preload()) return false;
        // The flag is read again so that the countdown runs only if the preload is still active
        // after the pump; the test against zero keeps the unsigned counter from wrapping.
        if (boot_preload_active && boot_preload_frames > 0) --boot_preload_frames;
    }
    if (drawable != window_extent) {
        if (!ui_renderer.resize({drawable.width, drawable.height})) {
            last_error = std::string(ui_renderer.last_error());
            return false;
        }
        // Stored only after a successful resize, so a failed one is tried again on the next frame.
        window_extent = drawable;
    }
    frame_extent = {static_cast<std::int32_t>(drawable.width),
                    static_cast<std::int32_t>(drawable.height)};
    ++frame_counter;
    presentation_room->roll_world_anchors(tick_record.tick_index);
    ui::DrawList list;
    {
        const PerformanceScope hud_scope("hud_frame", 1000);
        inventory_room->prepare_inventory_view();
        list = build_active_draw_list(frame_extent, &layout_editor);
        // Recorded together with the slide from the same state the list was built from. During the
        // boot preload no screen is recorded.
        drawn_screen = boot_preload_active ? std::nullopt : navigation.active();
        drawn_slide = navigation.shell().active_offset() * transition_design_width(frame_extent);
        // The whole list is prepared before the renderer's frame opens, so a refusal can return at
        // once with no frame to close.
        for (const ui::DrawCommand& command : list.commands())
            if (!prepare_command(command)) return false;
        text.trim_text_textures();
    }

    // Once this succeeds, each way out below must call end_frame, as the two failed compositions
    // do.
    if (!ui_renderer.begin_frame()) {
        last_error = std::string(ui_renderer.last_error());
        return false;
    }
    // Passed to compose_world_view by reference and then on to the draw pass; over a menu backdrop
    // it stays 1.0.
    double factor = 1.0;
    if (presentation_room->world_pass_wanted()) {
        const PerformanceScope world_scope("world_view", 4000);
        if (!presentation_room->compose_world_view(factor)) {
            ui_renderer.end_frame();
            return false;
        }
    } else if (!presentation_room->compose_menu_backdrop()) {
        ui_renderer.end_frame();
        return false;
    }
    // A results camera pose suppresses the scripted images. The outcome is remembered because the
    // kept interpolation UI needs it too.
    const bool scripted_images =
        !presentation_room->results_camera_pose() && presentation_room->draw_scripted_images();
    bool drawn = false;
    {
        const PerformanceScope draw_scope("frame_draw", 2000);
        drawn = presentation_room->draw_frame_commands(list, factor) &&
                inventory_room->draw_inventory_view();
    }
    if (!drawn && last_error.empty()) last_error = std::string(rejected_draw);
    bool ended = false;
    {
        // The device's frame: on a real device, the driver's share.
        const PerformanceScope end_scope("frame_end", 4000);
        // Reached even when drawing failed, since the open frame still has to be closed.
        ended = ui_renderer.end_frame();
    }
    // Recorded only if drawing succeeded, so the first failure's reason is not overwritten by a
    // later one.
    if (!ended && drawn) last_error = std::string(ui_renderer.last_error());
    // Screenshots and preview captures wait for a frame that has ended; a rejected draw command
    // alone does not hold them back.
    if (ended) {
        editor_room->save_pending_screenshot();
        editor_room->consume_ugc_preview_capture();
    }
    if (ended && presentation_room->report_dropped_draws(frame_counter,
                                                         ui_renderer.last_frame_dropped_draws()))
        core::diagnostic("renderer", "UI transient capacity exceeded; skipped " +
                                         std::to_string(ui_renderer.last_frame_dropped_draws()) +
                                         " draws this frame");
    if (!drawn || !ended) {
        presentation_room->drop_interpolation_scene();
        return false;
    }
    // The list is moved away here, so nothing after this line may read it.
    presentation_room->keep_interpolation_ui(std::move(list), scripted_images);
    return true;
}

}  // namespace quarrion::frontend
