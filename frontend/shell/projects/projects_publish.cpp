// The publish screen in the frontend: opening it on a fresh scan, its keys,
// clicks and wheel, the publication task and its pump, deletions, and the
// chosen map's preview as a run-time texture.
#include <fstream>
#include <string>
#include <utility>

#include "core/diagnostic.h"
#include "frontend/screens/ugc/ugc_publish_presentation.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/projects/projects_room_impl.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "network/online/emberline_identity_service.h"
#include "render/gpu/image_decode.h"
#include "render/ui_renderer.h"

namespace quarrion::frontend {
namespace {

// Turns the publish menu model's decisions into sounds, uploads, deletions, navigation and browser
// pages. Keys and clicks go to the model, which answers with an optional effect, and
// consume_ugc_publish_effect() carries it out. An upload runs on its own task; pump_ugc_publish()
// has to be called repeatedly to collect it, and feeds the result back to the model, whose closing
// effect takes the same path as a key's. The preview is separate: sync_ugc_publish_preview()
// compares the selected map with the last path it tried and keeps at most one texture, under the
// key below.
constexpr std::string_view publish_preview_key = "runtime/ugc_publish_preview";
constexpr std::uint32_t publish_preview_max_side = 4'096;
// A PNG of 4,096 x 4,096 pixels stays well inside this.
constexpr std::uintmax_t publish_preview_max_file_bytes = 96ull << 20;

// Publishes through the identity service; without one (its API base was
// refused) nobody is signed in to publish under.
network::EmberlineWorkshopResult archive_ugc_publisher(
    const std::shared_ptr<network::EmberlineIdentityService>& service,
    const std::filesystem::path& maps_folder, const std::string& sidecar_name,
    const std::string& title, std::stop_token stop) {
    // An empty address with a message is what pump_ugc_publish() counts as a failure, so this
    // sentence becomes the failure text.
    if (!service) return {"", "Sign in to a registered Tindervale account to publish a map.", ""};
    return service->publish_ugc_project(maps_folder, sidecar_name, title, std::move(stop));
}

ui::Rect publish_layout_rect(const UgcPublishRect& rect) {
    return {static_cast<std::int32_t>(rect.x), static_cast<std::int32_t>(rect.y),
            static_cast<std::int32_t>(rect.width), static_cast<std::int32_t>(rect.height)};
}

// Gives the whole file or nothing: a missing, empty, oversized or shortened file yields nullopt,
// which the caller treats as having no preview.
std::optional<std::vector<std::uint8_t>> read_publish_preview_file(
    const std::filesystem::path& file) {
    // With an error code, file_size() reports a missing file here instead of throwing into the
    // frontend.
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (error || size == 0 || size > publish_preview_max_file_bytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that shrank after its size was taken makes this read fail, so a partly filled buffer
    // is not passed on.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    return bytes;
}

}  // namespace

UgcPublisher ProjectsRoom::default_ugc_publisher() {
    return archive_ugc_publisher;
}

ui::DrawList ProjectsRoomImpl::ugc_publish_draw_list(ui::PixelExtent extent) const {
    UgcPublishPresentationContext context{extent.width, extent.height, 1000, {}};
    // The key is named only once the texture is in the sprite cache; until then the screen is
    // built without a preview.
    if (ugc_publish_preview_shown) context.preview_texture = std::string(publish_preview_key);
    return UgcPublishPresentation::build(ugc_publish_menu, context);
}

void ProjectsRoomImpl::open_ugc_publish_screen() {
    // Scanned at each opening, so maps saved or removed since the last visit are picked up.
    UgcProjectScan scan = scan_ugc_projects(ugc_maps_root());
    ugc_publish_menu.replace_local_maps(std::move(scan.maps));
    if (!scan.warnings.empty()) {
        // Only the first warning is quoted and the rest are counted: three warnings give the first
        // one followed by "(and 2 more UGC project warning(s))".
        std::string said = scan.warnings.front();
        if (scan.warnings.size() > 1)
            said += " (and " + std::to_string(scan.warnings.size() - 1) +
                    " more UGC project warning(s))";
        services_.show_screen_notice(FrontendScreen::UgcPublish, std::move(said));
    }
    services_.navigation.push(FrontendScreen::UgcPublish);
}

// Carries out one effect of the menu model; an empty one does nothing. The cue comes first, so it
// is heard even when the action below turns out to have nothing to do.
void ProjectsRoomImpl::consume_ugc_publish_effect(std::optional<UgcPublishEffect> effect) {
    if (!effect) return;
    if (effect->sound == main_menu_assets::back_sound)
        services_.input.play_menu_sound(1);
    else if (!effect->sound.empty())
        services_.input.play_menu_sound(0);
    switch (effect->kind) {
        case UgcPublishEffectKind::publish: {
            // The task stays valid until pump_ugc_publish() collects it, so a second publish is
            // dropped both while an upload runs and while its finished result still waits.
            if (!effect->request || ugc_publish_task.valid()) return;
            // A stop once requested cannot be withdrawn. Reusing the old source after
            // stop_ugc_publish() would start this upload already stopped.
            ugc_publish_stop = std::stop_source();
            // std::async copies the publisher and its arguments into the task, so it does not read
            // the room's members or the effect while the frontend goes on. The explicit launch
            // policy also matters to the pump: a deferred task would never report ready to its
            // zero-length wait.
            ugc_publish_task =
                std::async(std::launch::async, ugc_publisher, services_.identity.service(),
                           ugc_maps_root(), effect->request->sidecar_name, effect->request->title,
                           ugc_publish_stop.get_token());
            services_.show_screen_notice(FrontendScreen::UgcPublish,
                                         "Uploading the saved map to the Emberline Workshop...");
            return;
        }
        case UgcPublishEffectKind::delete_project: {
            if (!effect->delete_name) return;
            std::string error;
            // Runs on the calling thread, unlike the upload. The model is told the outcome either
            // way, and the error text is shown only on failure.
            const bool deleted = delete_ugc_project(ugc_maps_root(), *effect->delete_name, error);
            (void)ugc_publish_menu.finish_delete(*effect->delete_name, deleted);
            if (!deleted)
                services_.show_screen_notice(FrontendScreen::UgcPublish, std::move(error));
            return;
        }
        case UgcPublishEffectKind::leave_screen:
            services_.navigation.pop();
            return;
        case UgcPublishEffectKind::open_page:
            if (effect->url) open_workshop_page(*effect->url);
            return;
        default:
            return;  // the model has changed itself; only the cue was due
    }
}

void ProjectsRoomImpl::open_workshop_page(const std::string& url) {
    // The address comes from the map archive: only a page of the project's
    // own Workshop is opened, anything else falls back to its main page.
    const std::string workshop = UgcPublishMenuModel::workshop_url();
    std::string address = url;
    // The slash is part of the prefix test so that a longer name cannot match: the Workshop
    // address followed by "/map" passes, the same address followed by "-other" does not.
    if (address != workshop && !address.starts_with(workshop + "/")) {
        core::diagnostic(
            "ugc",
            "the published map's address is not a Workshop page; opening the Workshop instead");
        address = workshop;
    }
    // The publication itself is done whatever the desktop does with the
    // page; the screen says both, and a page that did not open is no failure
    // of the client.
    std::string said =
        services_.window.open_external_url(address)
            ? std::string(
                  "The map was published to the Workshop; its page opened in your web browser.")
            : "The map was published to the Workshop; the desktop could not open its page (" +
                  address + ").";
    // The exchange empties the stored warning, so it is said once and does not reappear with a
    // later publication.
    if (!ugc_publish_warning.empty()) said += " " + std::exchange(ugc_publish_warning, {});
    services_.show_screen_notice(FrontendScreen::UgcPublish, std::move(said));
}

// An open dialog takes the click first, and each dialog state returns, so the page beneath cannot
// react until the dialog is gone.
void ProjectsRoomImpl::handle_ugc_publish_click(ui::Point point) {
    const UgcPublishClassicLayout& layout = ugc_publish_classic_layout();
    const auto hit = [&](ui::Rect rect) { return rect.contains(point); };
    switch (ugc_publish_menu.dialog()) {
        case UgcPublishDialog::confirm_publish:
        case UgcPublishDialog::confirm_delete: {
            // The two confirmations place their buttons at different heights, 410 for publishing
            // and 365 for deleting. The columns are shared: confirm starts at x 205, cancel at
            // 435, each 160 wide.
            const std::int32_t y =
                ugc_publish_menu.dialog() == UgcPublishDialog::confirm_publish ? 410 : 365;
            if (hit({205, y, 160, 50}))
                consume_ugc_publish_effect(ugc_publish_menu.confirm_dialog());
            else if (hit({435, y, 160, 50}))
                consume_ugc_publish_effect(ugc_publish_menu.cancel_dialog());
            return;
        }
        case UgcPublishDialog::publishing:
        case UgcPublishDialog::deleting:
            // Work under way has no button to press, so clicks are swallowed.
            return;
        case UgcPublishDialog::publish_failed:
        case UgcPublishDialog::deleted:
        case UgcPublishDialog::delete_failed:
            if (hit({320, 365, 160, 50}))
                consume_ugc_publish_effect(ugc_publish_menu.acknowledge_dialog());
            return;
        case UgcPublishDialog::none:
            break;
    }
    const bool list_page = ugc_publish_menu.page() == UgcPublishPage::list;
    // The layout gives one row; stretching it by the number of visible rows covers the whole list,
    // which relies on rows being stacked without gaps.
    ui::Rect list_area = publish_layout_rect(layout.list_row);
    list_area.height *= static_cast<std::int32_t>(ugc_publish_limits::visible_rows);
    // The first match wins. Back and the primary button work on every page, while delete and the
    // rows count only on the list page.
    if (hit(publish_layout_rect(layout.back_button))) {
        consume_ugc_publish_effect(ugc_publish_menu.back());
    } else if (list_page && hit(publish_layout_rect(layout.delete_button))) {
        consume_ugc_publish_effect(ugc_publish_menu.request_delete());
    } else if (list_page && hit(list_area)) {
        (void)ugc_publish_menu.select_visible_row(static_cast<std::size_t>(
            (point.y - list_area.y) / publish_layout_rect(layout.list_row).height));
        services_.input.play_menu_sound(2);
    } else if (hit(publish_layout_rect(layout.primary_button))) {
        consume_ugc_publish_effect(ugc_publish_menu.activate_primary());
    }
}

// Polls without blocking: the zero wait returns at once, and nothing happens without a task or
// before it is done.
void ProjectsRoomImpl::pump_ugc_publish() {
    if (!ugc_publish_task.valid() ||
        ugc_publish_task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    network::EmberlineWorkshopResult result;
    // get() rethrows on this thread whatever the publisher threw on its own, so the catches have
    // to surround it.
    try {
        result = ugc_publish_task.get();
    } catch (const std::exception& failure) {
        // A publisher that throws fails this publication, not the client.
        result = {"", failure.what(), ""};
    } catch (...) {
        result = {"", "The map upload failed.", ""};
    }
    ugc_publish_task = {};
    // Both conditions are needed: an address that comes with a message still counts as a failure.
    // A warning alone does not spoil a success.
    const bool success = !result.item_url.empty() && result.message.empty();
    // A failure is the dialog's to say, and the log's; a warning on a
    // published map rides on the notice that says where its page went.
    ugc_publish_warning = success ? result.warning : std::string();
    // On failure the message is preferred, then the warning, then a stock sentence, so the text is
    // never empty unless the upload succeeded. A result of three empty strings gives the stock
    // sentence.
    const std::string failure = success                   ? std::string()
                                : !result.message.empty() ? result.message
                                : !result.warning.empty()
                                    ? result.warning
                                    : std::string("The service gave no address for the map.");
    // Set before finish_publish() so the text is in place when the model changes state; on success
    // the empty string replaces an earlier failure.
    ugc_publish_menu.set_publish_failure(failure);
    if (!failure.empty()) core::diagnostic("ugc", "the map upload failed: " + failure);
    // The warning has to be stored before this, since an open_page effect leads straight to
    // open_workshop_page(), which reads it.
    consume_ugc_publish_effect(
        ugc_publish_menu.finish_publish(success, success ? result.item_url : std::string()));
}

// Off the publish screen, or with no map selected, the wanted path is empty, so leaving the screen
// releases the texture through the same steps as changing the map.
void ProjectsRoomImpl::sync_ugc_publish_preview() {
    const UgcLocalMapRecord* record = services_.navigation.active() == FrontendScreen::UgcPublish
                                          ? ugc_publish_menu.selected_map()
                                          : nullptr;
    const std::string wanted = record != nullptr ? record->preview_path : std::string();
    if (wanted == ugc_publish_preview_path) return;
    // Remembered before loading is tried, so a file that fails is not read and decoded again at
    // each call. It is tried anew after the selection changes or forget_ugc_publish_preview()
    // clears the path.
    ugc_publish_preview_path = wanted;
    // The old texture goes before the shared key is used again for the next one.
    if (ugc_publish_preview_shown)
        services_.sprites.release(texture_key(publish_preview_key, render::TextureFilter::linear));
    ugc_publish_preview_shown = false;
    if (wanted.empty() || !services_.ui_renderer.is_initialized()) return;

    const auto bytes = read_publish_preview_file(wanted);
    if (!bytes) return;
    const gpu::DecodedImage image = gpu::decode_image_rgba8(*bytes, publish_preview_max_side);
    if (!image.ok) return;
    const auto texture = services_.ui_renderer.create_texture_rgba8(
        image.rgba.view(), {image.width, image.height}, render::TextureFilter::linear);
    if (!texture) return;
    services_.sprites.insert(texture_key(publish_preview_key, render::TextureFilter::linear),
                             *texture);
    // Set last: each early return above leaves it false, and the screen draws without a preview.
    ugc_publish_preview_shown = true;
}

void ProjectsRoomImpl::handle_ugc_publish_input(const ui::InputEvent& event) {
    consume_ugc_publish_effect(ugc_publish_menu.handle(event));
}

void ProjectsRoomImpl::scroll_ugc_publish_rows(std::int32_t delta) {
    ugc_publish_menu.scroll_rows(delta);
}

// Only a request: the publisher has to heed its token, and the task still has to be collected. The
// next upload gets its own source.
void ProjectsRoomImpl::stop_ugc_publish() {
    ugc_publish_stop.request_stop();
}

// Nothing is released here, as the texture went with the sprites. Clearing the flag keeps the next
// sync from releasing it again, and clearing the path makes that sync see a change and load the
// file.
void ProjectsRoomImpl::forget_ugc_publish_preview() {
    ugc_publish_preview_shown = false;
    ugc_publish_preview_path.clear();
}

}  // namespace quarrion::frontend
