// The map editor's save: the request to the editor server (with the map's
// overhead picture first when the map has no preview yet), the server's
// answer and the deadline that gives up waiting for it; and the preview the
// host chose, kept until the settings are applied or cancelled; and the
// project's saved preview on the loading screen of an editor match.
#include <algorithm>
#include <exception>

#include "core/diagnostic.h"
#include "frontend/shell/editor/editor_room_impl.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/world/world_room.h"
#include "frontend/ugc/ugc_preview_writer.h"
#include "frontend/ui_text/frontend_text.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/ugc.h"
#include "platform/hosting/local_server_process.h"
#include "render/decoded_ui_texture.h"
#include "render/gpu/image_decode.h"
#include "render/ui_renderer.h"
#include "world/lighting/minimap_overview.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// A save starts in request_ugc_save, which sends the command and marks it pending. The pending
// mark is then cleared by take_ugc_save_answer through finish_ugc_save, by pump_ugc_save_deadline,
// or by forget_edited_world. The stored origin decides where the result shows: on the pause menu,
// or as a banner or ordinary server message for a quick save. A chosen picture takes its own path,
// from set_pending_ugc_preview to a commit that uploads it and writes a local PNG, which
// apply_ugc_loader_preview can later show while a local server runs.
constexpr std::chrono::seconds save_answer_limit{20};
constexpr std::uint8_t save_map_command = 0;
constexpr std::string_view saved_key = "UGC_MAP_SAVE_SUCCESSFULLY";
constexpr std::string_view save_error_key = "UGC_MAP_SAVE_ERROR";
constexpr double save_error_seconds = 4.0;
constexpr std::string_view loader_preview_key = "runtime/ugc_loader_preview";

}  // namespace

// True means only that the packet was encoded and accepted for sending; nothing here waits for the
// server to confirm the picture.
bool EditorRoomImpl::upload_ugc_preview(std::span<const std::uint8_t> png) {
    if (!services_.live.has_connection()) return false;
    const std::vector<std::uint8_t> packet =
        network::encode_packet(network::UgcMapInfoPacket{{png.begin(), png.end()}});
    return !packet.empty() && services_.live.send_to_server(packet);
}

bool EditorRoomImpl::request_ugc_save(UgcSaveOrigin origin) {
    if (!is_ugc_host() || !services_.client_world || !services_.live.has_connection()) return false;
    // A second request while one is pending sends nothing and leaves the deadline alone, yet
    // counts as accepted. If a quick save is waiting and the pause menu then asks, the one answer
    // is reported on the menu.
    if (ugc_save_pending) {
        // The answer goes where the latest menu asked; a quick save while
        // the menu's save runs leaves it there.
        if (origin != UgcSaveOrigin::hotkey) ugc_save_origin = origin;
        return true;
    }
    // An empty ugc_map_preview_png means no preview has been sent or received for this map. It is
    // filled only after a successful upload, so a failed encode or send leaves it empty and the
    // next save tries again. Neither failure stops the save itself.
    if (ugc_map_preview_png.empty()) {
        std::vector<std::uint8_t> png = gpu::encode_png_rgba8(
            services_.world.ensure_whole_minimap_image(), world::minimap_side, world::minimap_side);
        if (png.empty())
            say_in_match("UGC overhead preview failed: the overview image could not be encoded");
        else if (upload_ugc_preview(png))
            ugc_map_preview_png = std::move(png);
    }
    // Sent after the picture on the same ordered channel, so the server
    // stores the map with its preview.
    const std::vector<std::uint8_t> save =
        network::encode_packet(network::UgcMessagePacket{save_map_command});
    // The pending state is set only after the command was accepted for sending. A refused request
    // therefore leaves no deadline running and no origin behind.
    if (save.empty() || !services_.live.send_to_server(save)) return false;
    ugc_save_pending = true;
    ugc_save_deadline = services_.clock() + save_answer_limit;
    ugc_save_origin = origin;
    return true;
}

// Ends the wait whatever the outcome, then reports only to a menu that asked and is still open. A
// failure also records the origin, so that the save can be retried with the same one.
void EditorRoomImpl::finish_ugc_save(bool saved) {
    ugc_save_pending = false;
    if (ugc_save_origin == UgcSaveOrigin::hotkey ||
        services_.navigation.active() != FrontendScreen::PauseMenu)
        return;
    if (!saved) {
        failed_ugc_save_origin = static_cast<std::uint8_t>(ugc_save_origin);
        services_.overlays.show_pause_message(PauseMenuMessage::map_save_failed);
    } else {
        services_.overlays.show_pause_message(ugc_save_origin == UgcSaveOrigin::pause_menu_exit
                                                  ? PauseMenuMessage::map_saved_before_quit
                                                  : PauseMenuMessage::map_saved);
    }
}

// Returns true when the message was consumed here and the caller need not show it. Without a
// pending save, or with another key, the message is left to the caller and no state changes.
bool EditorRoomImpl::take_ugc_save_answer(std::string_view key) {
    if (!ugc_save_pending || (key != saved_key && key != save_error_key)) return false;
    const UgcSaveOrigin origin = ugc_save_origin;
    finish_ugc_save(key == saved_key);
    // A quick save's answer is shown like any other server message.
    return origin != UgcSaveOrigin::hotkey;
}

// Meant to be called repeatedly, since nothing else here notices that time has run out. The wait
// ends once the clock reaches the deadline: a save sent at second 100 is given up at second 120.
void EditorRoomImpl::pump_ugc_save_deadline() {
    if (!ugc_save_pending) return;
    // With the connection or the match gone no answer can come, so the wait is dropped without an
    // error message.
    if (!services_.live.has_connection() || !services_.live.live_match_running()) {
        ugc_save_pending = false;
        return;
    }
    if (services_.clock() < ugc_save_deadline) return;
    ugc_save_pending = false;
    if (ugc_save_origin == UgcSaveOrigin::hotkey) {
        services_.hud.show_banner(services_.text.localized(save_error_key), false,
                                  save_error_seconds);
    } else if (services_.navigation.active() == FrontendScreen::PauseMenu) {
        failed_ugc_save_origin = static_cast<std::uint8_t>(ugc_save_origin);
        services_.overlays.show_pause_message(PauseMenuMessage::map_save_failed);
    }
}

void EditorRoomImpl::set_pending_ugc_preview(std::vector<std::uint8_t> rgba, std::uint32_t extent) {
    std::vector<std::byte> png;
    std::string error;
    // Encoding goes into a local buffer first, so a failure leaves an earlier pending picture
    // whole. The pixels are moved only afterwards because the encoder still reads them.
    if (!encode_png_rgba8(rgba, extent, extent, png, error)) {
        say_in_match("UGC preview capture failed: " + error);
        return;
    }
    pending_ugc_preview_png = std::move(png);
    pending_ugc_preview_rgba = std::move(rgba);
    pending_ugc_preview_extent = extent;
    ugc_preview_texture_dirty = true;
}

// Upload and local copy are independent: if one fails the other is still tried, and the pending
// picture is discarded either way. With nothing pending the call does nothing.
void EditorRoomImpl::commit_pending_ugc_preview() {
    if (pending_ugc_preview_png.empty()) return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pending_ugc_preview_png.data());
    const std::span<const std::uint8_t> png(bytes, pending_ugc_preview_png.size());
    // The remembered preview changes only when the upload was accepted, so it keeps matching what
    // was last sent or received.
    if (upload_ugc_preview(png))
        ugc_map_preview_png.assign(png.begin(), png.end());
    else
        core::diagnostic("network", "failed to queue the UGC map preview (102)");
    // The project is the session's own by its stem: another project may
    // carry the same title.
    std::string error;
    // The loading screen of the project's next match shows this copy.
    if (!write_ugc_preview_png(services_.projects->ugc_maps_root(),
                               services_.projects->ugc_project_stem(), pending_ugc_preview_png,
                               error)) {
        core::diagnostic("ugc", "local preview mirror skipped: " + error);
        // A session with no project of this computer's has no copy to keep.
        if (!services_.projects->ugc_project_stem().empty())
            services_.hud.show_banner("The map preview could not be saved here: " + error, false,
                                      save_error_seconds);
    }
    // Must stay last, because the span used for the upload views the buffer that this clears.
    discard_pending_ugc_preview();
}

void EditorRoomImpl::discard_pending_ugc_preview() {
    pending_ugc_preview_png.clear();
    pending_ugc_preview_rgba.clear();
    pending_ugc_preview_extent = 0;
}

// Finds the session's project among the scanned maps, decodes the PNG beside it and registers it
// as a texture for the loading screen. Each missing piece ends the call early, and the loading
// screen then gets no new picture from here.
void EditorRoomImpl::apply_ugc_loader_preview() {
    if (!services_.hosting.local_server_running()) return;
    try {
        // The session's own project by its stem: another project may carry
        // the same title.
        const std::string sidecar = services_.projects->ugc_project_stem() + ".ugc";
        const UgcProjectScan scan = scan_ugc_projects(services_.projects->ugc_maps_root());
        // An empty stem would make the sidecar name just ".ugc", so it is ruled out explicitly and
        // matches no record.
        const auto record =
            std::find_if(scan.maps.begin(), scan.maps.end(), [&](const UgcLocalMapRecord& map) {
                return !services_.projects->ugc_project_stem().empty() &&
                       map.sidecar_name == sidecar;
            });
        if (record == scan.maps.end()) return;
        // The error_code overload reports a bad path through the code instead of throwing.
        std::error_code code;
        const std::filesystem::path folder =
            std::filesystem::weakly_canonical(services_.projects->ugc_maps_root(), code);
        if (code) return;
        // The picture shares the sidecar's stem: "arena.ugc" leads to "arena.png" in the same
        // folder.
        const std::filesystem::path file =
            (folder / record->sidecar_name).replace_extension(".png");
        // symlink_status does not follow links, so a symbolic link is refused even when it points
        // to a regular file. A missing file fails the same test.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, code))) return;
        const render::DecodedUiTexture decoded = render::decode_png_rgba8(file);
        if (!decoded.ok) return;
        const std::string key = texture_key(loader_preview_key, render::TextureFilter::linear);
        // The old texture is released only once the new picture has decoded. The flag drops at
        // once, so a return before the insert below cannot lead to a second release of the same
        // key.
        if (ugc_loader_preview_shown) services_.sprites.release(key);
        ugc_loader_preview_shown = false;
        if (!services_.ui_renderer.is_initialized()) return;
        const std::optional<render::UiTextureInfo> texture =
            services_.ui_renderer.create_texture_rgba8(decoded.pixels.view(), decoded.extent,
                                                       render::TextureFilter::linear);
        if (!texture) return;
        services_.sprites.insert(key, *texture);
        ugc_loader_preview_shown = true;
        services_.live.show_map_preview(std::string(loader_preview_key));
    } catch (const std::exception& failure) {
        // The loading screen goes on without the picture.
        core::diagnostic("ugc", "UGC loader preview failed: " + std::string(failure.what()));
    }
}

// Clears the remembered failure as soon as the request is accepted, not when the server answers; a
// later failure answer or timeout on the pause menu records it again. A refused request keeps the
// origin for another try.
bool EditorRoomImpl::request_retryable_ugc_save(std::uint8_t origin) {
    if (request_ugc_save(static_cast<UgcSaveOrigin>(origin))) {
        failed_ugc_save_origin.reset();
        return true;
    }
    failed_ugc_save_origin = origin;
    return false;
}

std::optional<std::uint8_t> EditorRoomImpl::ugc_save_origin_to_retry() const {
    return failed_ugc_save_origin;
}

// Replaces the remembered preview with the server's. A non-empty picture keeps the next save from
// making an overhead one; an empty one lets it.
void EditorRoomImpl::take_server_ugc_map_preview(const std::vector<std::uint8_t>& png) {
    ugc_map_preview_png = png;
}

void EditorRoomImpl::forget_ugc_map_preview() {
    ugc_map_preview_png.clear();
}

// Drops what belongs to the map being left. With the pending mark cleared, a late answer for the
// old map is no longer taken as a save result, and the empty preview makes the next map's first
// save draw its own picture.
void EditorRoomImpl::forget_edited_world() {
    custom_block_color = false;
    ugc_map_preview_png.clear();
    ugc_save_pending = false;
    ugc_preview_capture_state = 0;
}

}  // namespace quarrion::frontend
