// The map editor's layers of the HUD screen: the screenshot view that takes
// the map's preview picture, the status tab that shows the scores' place
// while a map is edited, and the editor's hint of the objectives not yet met;
// and the results screen's screenshot, written beside the settings file.
#include <algorithm>

#include "audio/openal_frontend_audio.h"
#include "core/diagnostic.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/match/live_match_state.h"
#include "frontend/match/match_overlays.h"
#include "frontend/shell/editor/editor_room_impl.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/world/world_room.h"
#include "frontend/ugc/ugc_preview_writer.h"
#include "frontend/ugc/ugc_status_tab.h"
#include "frontend/ui_text/frontend_text.h"
#include "network/protocol168/packets/roster.h"
#include "platform/window_port.h"
#include "render/ui_renderer.h"
#include "world/lighting/minimap_overview.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// Two capture paths run across frames here, each as a request followed by polling. In the preview
// path a left press arms the capture, the next draw list asks the renderer for the backbuffer, and
// consume_ugc_preview_capture() turns the result into the pending preview. The results screenshot
// asks for a capture at once, and save_pending_screenshot() later collects it and hands it to a
// background write. Both paths use the renderer's one capture interface, and each polls it only
// while its own request is outstanding. The remaining functions build draw lists from the match
// state.
constexpr ui::ColorRgba8 text_color{244, 236, 187, 255};
constexpr std::uint8_t capture_idle = 0;
constexpr std::uint8_t capture_armed = 1;
constexpr std::uint8_t capture_requested = 2;

// The opacity is in thousandths: 588 draws at 58.8 percent and 1000 is opaque. The rectangle is x,
// y, width and height in window pixels.
ui::SpriteDrawCommand window_sprite(std::string asset, ui::DrawRect rect, ui::ColorRgba8 color,
                                    std::uint16_t opacity) {
    ui::SpriteDrawCommand sprite;
    sprite.asset = std::move(asset);
    sprite.rect = rect;
    sprite.space = ui::CoordinateSpace::Window;
    sprite.color = color;
    sprite.opacity_permille = opacity;
    return sprite;
}

}  // namespace

// Gives an empty list until the server's objectives have arrived. Objectives that
// ugc_loadout_objective() has no row for are left out, so the result can be shorter than the
// server's list.
std::vector<UgcLoadoutObjective> EditorRoomImpl::ugc_loadout_objectives() const {
    std::vector<UgcLoadoutObjective> rows;
    if (!services_.live_match.ugc_objectives) return rows;
    for (const network::UgcObjective& objective : services_.live_match.ugc_objectives->objectives)
        if (std::optional<UgcLoadoutObjective> row =
                ugc_loadout_objective(objective.text, objective.value))
            rows.push_back(std::move(*row));
    return rows;
}

// Building this list also drives the capture: an armed state makes the request from here. The list
// comes back empty on that call and on later ones until the capture has been taken.
ui::DrawList EditorRoomImpl::ugc_screenshot_hud_draw_list() {
    ui::DrawList list;
    if (ugc_preview_capture_state == capture_armed) {
        // The captured frame shows the world without the HUD.
        if (services_.ui_renderer.request_backbuffer_capture()) {
            ugc_preview_capture_state = capture_requested;
        } else {
            // Going back to idle brings the help panel back and lets another press try again. If
            // the state stayed armed, the request and its banner would repeat with each list
            // built.
            ugc_preview_capture_state = capture_idle;
            say_in_match("UGC preview capture failed: " +
                         std::string(services_.ui_renderer.last_error()));
        }
        return list;
    }
    if (ugc_preview_capture_state == capture_requested) return list;

    const auto w = static_cast<double>(services_.window_extent.width);
    const auto h = static_cast<double>(services_.window_extent.height);
    // Eighty percent of the window, but at least 200 pixels: a 1280 pixel window gives 1024, while
    // a 240 pixel one gives 200 instead of 192.
    const double panel_width = std::max(0.8 * w, 200.0);
    ui::SpriteDrawCommand panel =
        window_sprite("png/high/white.png", {10, 10, panel_width, 150}, {0, 0, 0, 255}, 588);
    list.push(panel);
    ui::TextDrawCommand help;
    help.text = resolve_control_placeholders(services_.text.localized("SCREENSHOT_HUD_TEXT"),
                                             services_.key_names());
    help.font = "fonts/Harrow.ttf";
    help.rect = {20, 40, panel_width - 20, 130};
    help.space = ui::CoordinateSpace::Window;
    help.size = 20;
    help.horizontal = ui::HorizontalTextAlignment::Left;
    help.vertical = ui::VerticalTextAlignment::Top;
    help.fit = ui::TextFit::None;
    help.wrap = ui::TextWrap::Wrap;
    help.line_spacing = 2;
    help.color = text_color;
    list.push(help);
    if (!pending_ugc_preview_rgba.empty() || !ugc_map_preview_png.empty()) {
        // The square is 30 percent of the window's shorter side and sits 10 pixels from the bottom
        // right corner. At 1280x720, s is 216, the backing starts at (1054, 494) and the picture,
        // inset by 5 pixels, is 206 wide and starts at (1059, 499).
        const double s = 0.3 * std::min(w, h);
        list.push(window_sprite("png/high/white.png", {w - s - 10, h - s - 10, s, s},
                                {0, 0, 0, 255}, 392));
        // The asset name must stay equal to ugc_preview_key, under which
        // sync_ugc_preview_texture() puts the uploaded picture into the sprite cache.
        if (!pending_ugc_preview_rgba.empty())
            list.push(window_sprite("runtime/ugc_map_preview",
                                    {w - s - 5, h - s - 5, s - 10, s - 10}, {255, 255, 255, 255},
                                    1000));
    }
    services_.world.append_chat_layer(list,
                                      {static_cast<std::int32_t>(services_.window_extent.width),
                                       static_cast<std::int32_t>(services_.window_extent.height)},
                                      1.0);
    return list;
}

void EditorRoomImpl::say_in_match(std::string text) {
    // What the map editor could not do is met in the match: the HUD's banner
    // says it, and the log keeps it.
    core::diagnostic("ui", text);
    // The text is moved away here, so the log line has to come first.
    services_.hud.show_banner(std::move(text), false, failure_notice_seconds);
}

// Opens the screenshot view. The settings panel must be open, because it is set aside here and
// close_ugc_screenshot_hud() puts it back.
void EditorRoomImpl::capture_ugc_overhead_preview() {
    if (!services_.client_world || services_.live_match.ugc_role == 0 ||
        !services_.projects->ugc_settings_panel_open()) {
        say_in_match("A loaded UGC world is required for map-preview capture");
        return;
    }
    services_.projects->set_aside_ugc_settings();
    ugc_screenshot_hud_open = true;
    ugc_preview_capture_state = capture_idle;
    // Keeps the held tool out of the picture. Closing the view has to undo this, or the tool would
    // stay hidden in play.
    services_.client_world->view_model_hidden = true;
    services_.input.play_menu_sound(0);
}

// A left press arms a capture of the current view, and further left presses do nothing until the
// state is idle again. Any other button takes the whole minimap as the preview at once, without
// going through the capture states.
void EditorRoomImpl::ugc_screenshot_mouse_press(bool left) {
    if (!ugc_screenshot_hud_open || !services_.client_world) return;
    if (left) {
        if (ugc_preview_capture_state == capture_idle) ugc_preview_capture_state = capture_armed;
        return;
    }
    set_pending_ugc_preview(services_.world.ensure_whole_minimap_image(), world::minimap_side);
}

void EditorRoomImpl::consume_ugc_preview_capture() {
    if (ugc_preview_capture_state != capture_requested) return;
    std::optional<render::BackbufferCapture> capture =
        services_.ui_renderer.take_backbuffer_capture();
    // The renderer may not have the picture yet. The state stays requested, so the HUD stays
    // hidden and the next call asks again.
    if (!capture) return;
    ugc_preview_capture_state = capture_idle;
    // Filled in by the conversion below with the side of the square picture. An empty conversion
    // result leaves the earlier pending preview as it was.
    std::uint32_t extent = 0;
    std::vector<std::uint8_t> preview =
        ugc_screenshot_preview_rgba(capture->rgba, capture->width, capture->height, extent);
    if (!preview.empty()) set_pending_ugc_preview(std::move(preview), extent);
}

void EditorRoomImpl::close_ugc_screenshot_hud() {
    // A second close must not restore the settings panel or play the sound again.
    if (!ugc_screenshot_hud_open) return;
    ugc_screenshot_hud_open = false;
    ugc_preview_capture_state = capture_idle;
    // The world may already be gone when the view closes.
    if (services_.client_world) services_.client_world->view_model_hidden = false;
    services_.projects->restore_ugc_settings();
    services_.input.cancel_pointer_capture();
    services_.input.play_menu_sound(1);
}

ui::DrawList EditorRoomImpl::ugc_status_tab_draw_list(ui::PixelExtent) {
    UgcStatusTabState state;
    for (const network::RemotePlayerReplica& player : services_.live_match.roster.players())
        state.players.push_back(player.name);
    state.mode = services_.text.localized(
        retail_scoreboard_mode_title(services_.live_match.ugc_mode, false));
    state.map_name = services_.live_match.live_map_name;
    state.objectives = ugc_loadout_objectives();
    return build_ugc_status_tab(state);
}

// The unmet objectives are listed for anyone with an editor role, but the key hint only for the
// host, who alone may change the settings. Neither is drawn while the settings panel is open.
void EditorRoomImpl::append_ugc_game_settings_hint(ui::DrawList& list) {
    if (!services_.live.live_match_running() || services_.live_match.ugc_role == 0 ||
        services_.projects->ugc_settings_panel_open())
        return;
    const std::vector<UgcLoadoutObjective> objectives = ugc_loadout_objectives();
    const double below = append_ugc_incomplete_objectives(list, objectives);
    if (!is_ugc_host()) return;
    ui::TextDrawCommand hint;
    hint.text = resolve_control_placeholders(services_.text.localized("UGC_GAME_SETTINGS_HINT"),
                                             services_.key_names());
    hint.font = "fonts/D750-Sans-Medium.ttf";
    // The returned value is used as a vertical position, and the hint starts 15 pixels under it: a
    // value of 100 puts the line at 115.
    hint.rect = {10, below + 15, 300, 20};
    hint.space = ui::CoordinateSpace::Window;
    hint.size = 16;
    hint.horizontal = ui::HorizontalTextAlignment::Left;
    hint.vertical = ui::VerticalTextAlignment::Middle;
    hint.color = text_color;
    list.push(hint);
}

ui::DrawList EditorRoomImpl::ugc_game_settings_layers(ui::PixelExtent) {
    ui::DrawList list =
        UgcIngameSettingsPresentation::build_layer(services_.projects->ingame_settings_model());
    append_ugc_game_settings_hint(list);
    return list;
}

// One request at a time: the flag stays set until save_pending_screenshot() has taken the capture,
// and key presses before that are ignored.
void EditorRoomImpl::request_retail_screenshot() {
    if (retail_screenshot_requested) return;
    if (!services_.ui_renderer.request_backbuffer_capture()) {
        say_in_match("screenshot failed: " + std::string(services_.ui_renderer.last_error()));
        return;
    }
    retail_screenshot_requested = true;
    // Read before the camera moves on below, so the number used for the file name belongs to the
    // view in use when the shot was asked for.
    retail_screenshot_number = static_cast<std::uint32_t>(services_.overlays.results_camera());
    // The next results camera, so that the following shot shows another view.
    const network::Protocol168StateInfo& state = services_.live_match.state_info;
    // A camera needs both a point and a rotation, so the shorter list decides: 4 points with 3
    // rotations make 3 cameras.
    const std::size_t cameras =
        std::min(state.screenshot_points.size(), state.screenshot_rotations.size());
    services_.overlays.next_results_camera(cameras);
}

// Meant to be called repeatedly. Each call first collects a finished write and then looks for a
// new capture, so writes never overlap.
void EditorRoomImpl::save_pending_screenshot() {
    if (retail_screenshot_write.valid()) {
        // A wait of zero only polls, so the frontend thread is not held up. While the write still
        // runs, a newer request stays pending.
        if (retail_screenshot_write.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        // get() leaves the future invalid, so each write is reported once.
        const RetailScreenshotWrite done = retail_screenshot_write.get();
        if (done.error.empty()) {
            core::diagnostic_line("Taking screenshot: " + done.written.string());
        } else {
            // Taken in a match: the HUD is what the player is looking at, and
            // the results screen, which draws in its place, says it too.
            const std::string failure = "screenshot failed: " + done.error;
            say_in_match(failure);
            if (services_.overlays.match_results_shown())
                services_.show_screen_notice(FrontendScreen::GameHud, failure);
        }
    }
    if (!retail_screenshot_requested) return;
    std::optional<render::BackbufferCapture> capture =
        services_.ui_renderer.take_backbuffer_capture();
    if (!capture) return;
    retail_screenshot_requested = false;
    start_retail_screenshot_write(std::move(*capture));
}

// The last write must have been collected before this runs: assigning over the future of an
// unfinished std::async task would block this thread until that task ended.
void EditorRoomImpl::start_retail_screenshot_write(render::BackbufferCapture capture) {
    const std::filesystem::path file =
        retail_screenshot_path(services_.config.settings_file.parent_path() / "Zhq_Screenshots",
                               services_.live_match.live_map_name, retail_screenshot_number);
    // A whole window's PNG takes longer than a frame to encode: the file is
    // written on a task and reported when it is done.
    retail_screenshot_write = std::async(
        std::launch::async, [file, shot = std::move(capture)]() -> RetailScreenshotWrite {
            // The task works on its own copy of the path and on the moved-in pixels, and does not
            // touch the room. Its outcome travels only through the returned result, where an empty
            // error means success.
            RetailScreenshotWrite result;
            if (!write_screenshot_png(file, shot.rgba, shot.width, shot.height, result.error,
                                      &result.written))
                result.written.clear();
            return result;
        });
}

bool EditorRoomImpl::ugc_screenshot_view_open() const {
    return ugc_screenshot_hud_open;
}

}  // namespace quarrion::frontend
