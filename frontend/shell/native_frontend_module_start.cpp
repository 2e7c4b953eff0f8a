// The frontend's start: everything it owns, brought up in one fixed order.
#include <array>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "audio/openal_frontend_audio.h"
#include "core/asset_reads.h"
#include "core/diagnostic.h"
#include "frontend/hud/game_hud_assets.h"
#include "frontend/match/server_password_prompt.h"
#include "frontend/settings/settings_apply.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/debug_lab/debug_lab_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/discovery/server_endpoint.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {

namespace {

namespace fs = std::filesystem;

// Brings the frontend up in one pass and queues whatever join the launch asked for. start guards
// against a second start and turns exceptions into failures; start_steps does the work, and every
// failed step returns through fail_start, which leaves the reason in last_error. Settings come
// first because the graphics device, audio and texture quality read them, and the world renderer
// needs the device of the UI renderer. Fonts load on threads meanwhile and are collected once the
// device is up. The texture preload starts last, and start_launch_joins runs after the frontend
// counts as started.
constexpr std::string_view cursor_image = "png/ui/cursor.png";
constexpr std::uint32_t cursor_hot_x = 6;
constexpr std::uint32_t cursor_hot_y = 4;
constexpr std::string_view default_skydome = "User_Grassland.txt";

// Whether an asset the client looks for is a regular file; the asset read
// recorder hears the answer.
bool asset_present(const fs::path& path) {
    // The error code form keeps an unreadable path from throwing; it counts as absent and is still
    // recorded as a failed read.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    const bool present = !ec && fs::is_regular_file(status);
    core::record_asset_read(path, present);
    return present;
}

// The first candidate present under the root, else the bold Latin font.
std::string_view pick_font_asset(const fs::path& root,
                                 std::initializer_list<std::string_view> list) {
    // Stops at the first hit, so later candidates are neither looked up nor recorded. The fallback
    // is returned unchecked; if it is missing too, that shows when the font turns out not to be
    // ready.
    for (const std::string_view candidate : list)
        if (asset_present(root / fs::path(std::string(candidate)))) return candidate;
    return font_assets::tuffy;
}

using FontSet = std::array<std::unique_ptr<text::TextRasterizer>, font_slot_count>;

// The fonts of the seven slots: the file and pixel height of each.
std::array<text::TextRasterizerConfig, font_slot_count> font_configs(
    const NativeFrontendConfig& config) {
    // The position in the slot table is the slot number that start_steps later passes to
    // text.set_font, so reordering the rows changes which text uses which font.
    const fs::path& retail = config.retail_asset_root;
    struct Slot {
        fs::path root;
        std::string_view font;
        std::uint32_t pixel_height;
    };
    const std::string_view mplus =
        pick_font_asset(retail, {font_assets::mplus, font_assets::mplus_compact});
    // The last slot prefers the Japanese font of the client's own assets. Only when that is absent
    // does it search the retail root, from the Japanese fonts down to the M+ ones, so that slot
    // carries its own root.
    const bool client_japanese =
        asset_present(config.client_asset_root / fs::path(std::string(font_assets::noto_japanese)));
    const Slot slots[font_slot_count] = {
        {retail, font_assets::button, 36},
        {retail, font_assets::welcome, 16},
        {retail, font_assets::settings_edo, 18},
        {retail, font_assets::settings_bold, 11},
        {retail, font_assets::tuffy, 12},
        {retail, mplus, 16},
        client_japanese
            ? Slot{config.client_asset_root, font_assets::noto_japanese, 16}
            : Slot{retail,
                   pick_font_asset(retail,
                                   {font_assets::noto_japanese, font_assets::noto_japanese_compact,
                                    font_assets::mplus, font_assets::mplus_compact}),
                   16},
    };
    std::array<text::TextRasterizerConfig, font_slot_count> configs;
    for (std::size_t i = 0; i < font_slot_count; ++i) {
        configs[i].asset_root = slots[i].root;
        configs[i].font_asset = fs::path(std::string(slots[i].font));
        configs[i].default_pixel_height = slots[i].pixel_height;
    }
    return configs;
}

// The fonts loading while the start does its other work: each reads and
// fingerprints its file and opens its face on a thread of its own. The
// threads write only into this object, which joins them before it goes, so
// a start that fails early leaves nothing running.
class FontLoads {
public:
    explicit FontLoads(const std::array<text::TextRasterizerConfig, font_slot_count>& configs) {
        // With the room reserved up front, emplace_back never has to move running threads, and a
        // system_error can only come from starting the thread.
        threads.reserve(font_slot_count);
        for (std::size_t i = 0; i < font_slot_count; ++i) {
            try {
                // Each thread gets its own copy of the configuration and writes only to element i,
                // so the threads need no lock between them.
                threads.emplace_back([this, i, font = configs[i]] {
                    loaded[i] = std::make_unique<text::TextRasterizer>(font);
                });
            } catch (const std::system_error&) {
                // No thread to be had: this font loads here instead.
                loaded[i] = std::make_unique<text::TextRasterizer>(configs[i]);
            }
        }
    }
    // Joins on every way out, exceptions included. A std::thread destroyed while still joinable
    // would end the process.
    ~FontLoads() { join(); }
    // The threads hold a pointer to this object, so it must stay where it was built; deleting the
    // copies rules out moving it as well.
    FontLoads(const FontLoads&) = delete;
    FontLoads& operator=(const FontLoads&) = delete;

    // Waits for every font and hands the set over.
    FontSet take() {
        // The set may be moved only after the last thread has written its font.
        join();
        return std::move(loaded);
    }

private:
    void join() {
        // A joined thread is no longer joinable, so the destructor may run this again after take.
        for (std::thread& thread : threads)
            if (thread.joinable()) thread.join();
    }

    FontSet loaded;
    std::vector<std::thread> threads;
};

// X11 and Wayland need a display as well as a window, while the other accepted kinds pass with the
// window alone. A drawable of zero width or height is refused too, as no picture can be made for
// it.
bool renderer_ready(const platform::NativeWindowHandle& handle, platform::WindowExtent extent) {
    using platform::NativeWindowKind;
    if (handle.window == 0) return false;
    if (handle.kind == NativeWindowKind::none || static_cast<int>(handle.kind) > 4) return false;
    if ((handle.kind == NativeWindowKind::x11 || handle.kind == NativeWindowKind::wayland) &&
        handle.display == nullptr)
        return false;
    return extent.width != 0 && extent.height != 0;
}

}  // namespace

// Stops before storing the message, so nothing stop does to last_error can replace the reason. It
// always returns false, which lets a failing step return the call directly. Steps up to the
// graphics device pass false for stop_first and leave things as they are; later ones pass true.
bool NativeFrontendModule::Impl::fail_start(std::string message, bool stop_first) {
    if (stop_first) stop();
    last_error = std::move(message);
    return false;
}

bool NativeFrontendModule::Impl::start() {
    // A second call leaves the running frontend alone and only reports the mistake.
    if (started) {
        last_error = "native frontend is already started";
        return false;
    }
    // By the time a handler runs, start_steps has unwound and its font threads are joined, so stop
    // does not run beside them. Exceptions always stop the frontend, since it is not known how far
    // the start came.
    try {
        return start_steps();
    } catch (const std::exception& e) {
        return fail_start(std::string("native frontend startup failed: ") + e.what(), true);
    } catch (...) {
        return fail_start("native frontend startup failed with an unknown exception", true);
    }
}

bool NativeFrontendModule::Impl::start_steps() {
    // The fonts load behind the settings, the window's cursor and the
    // graphics device's start, and are waited for where they were made.
    const std::array<text::TextRasterizerConfig, font_slot_count> font_files = font_configs(config);
    // Declared before the first step that can fail, so each early return waits for the fonts
    // through the destructor.
    FontLoads font_loads(font_files);
    identity_room->start_steam_client();
    social_room->ensure_social_client();

    // Failures of the text catalogue and the layouts do not end the start. They are kept and
    // logged, and the main menu can show them as a notice.
    catalogue_failure.clear();
    layout_failure.clear();
    if (!localization.load()) catalogue_failure = std::string(localization.last_error());
    settings_room->load_settings();
    // A run starts with nothing on the status line; the settings' own
    // shortfalls are the settings room's notice.
    status_message.clear();
    catalogue_generation_seen = localization.generation();
    if (!layout_store.load()) layout_failure = std::string(layout_store.last_error());
    if (!start_notice().empty()) core::diagnostic("ui", start_notice());
    layout_editor.set_active(config.layout_editor_active);
    next_catalogue_check = frontend_clock() + shell_limits::reload_interval;

    // A copy, so the rest of the start works from one set of values even if the session changes
    // meanwhile.
    const settings::ClientSettings committed = settings.committed();
    // Low quality gives factor 3, medium 2, and any other level 1.
    switch (committed.graphics.model_quality) {
        case settings::QualityLevel::low:
            model_reduction_factor = 3;
            break;
        case settings::QualityLevel::medium:
            model_reduction_factor = 2;
            break;
        default:
            model_reduction_factor = 1;
    }
    world_room->load_grave_effect_model();

    const platform::NativeWindowHandle handle = window.native_handle();
    const platform::WindowExtent extent = window.drawable_extent();
    if (!renderer_ready(handle, extent))
        return fail_start("SDL did not provide a renderer-ready native window", false);

    // Its outcome is not checked: the start goes on without Steam, and start_launch_joins asks
    // again whether it is ready.
    steam_room->try_steam_runtime_at_start();

    const fs::path cursor = config.retail_asset_root / fs::path(std::string(cursor_image));
    if (!window.set_image_cursor(cursor, cursor_hot_x, cursor_hot_y)) {
        // Why, for the log; the start's own failure names only the step.
        core::diagnostic("ui", "retail cursor " + cursor.string() + " was not set (" +
                                   (asset_present(cursor) ? "the window refused the image"
                                                          : "the file is missing") +
                                   ")");
        return fail_start("retail cursor initialization failed", false);
    }

    render::UiRendererConfig renderer;
    renderer.native_display = handle.display;
    // The handle keeps the window as an integer, and the renderer wants a pointer, hence the two
    // casts.
    renderer.native_window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle.window));
    renderer.platform_window = handle.platform_window;
    renderer.window_handle_type = handle.kind == platform::NativeWindowKind::wayland ? 1 : 0;
    renderer.drawable_extent = {extent.width, extent.height};
    renderer.design_extent = {800, 600};
    renderer.asset_root = config.retail_asset_root;
    renderer.shader_root = config.shader_root;
    renderer.backend = startup_graphics_backend(committed.graphics.graphics_api,
                                                render::supported_graphics_backends());
    renderer.clear_rgba = 0x000000FF;
    renderer.vsync = committed.graphics.vsync;
    renderer.multisample_samples = committed.graphics.antialiasing;
    renderer.texture_quality = texture_quality_tier();
    renderer.debug = config.graphics_debug;
    renderer.record_only = config.record_only_graphics;
    renderer.keep_buffer_bytes = config.keep_recorded_buffers;
    if (!ui_renderer.initialize(renderer))
        return fail_start(
            "graphics device initialization failed for " +
                std::string(settings::graphics_api_name(committed.graphics.graphics_api)) + ": " +
                std::string(ui_renderer.last_error()) +
                "; set graphics.graphics_api = \"auto\" in settings.toml to recover",
            false);

    // Borrows the device the UI renderer has just created, so it cannot move ahead of that step.
    // From here on a failure has graphics to take down, and fail_start is told to stop first.
    if (!world_renderer.initialize(*ui_renderer.device(), config.shader_root,
                                   config.retail_asset_root, texture_quality_tier()))
        return fail_start(
            "world renderer initialization failed: " + std::string(world_renderer.last_error()),
            true);
    if (!world_renderer.set_skydome(default_skydome))
        return fail_start(
            "default skydome initialization failed: " + std::string(world_renderer.last_error()),
            true);

    constexpr std::uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const auto white_texture =
        ui_renderer.create_texture_rgba8(white, {1, 1}, render::TextureFilter::nearest);
    if (!white_texture) return fail_start("failed to create the runtime white HUD texture", true);
    const std::string white_key =
        texture_key(game_hud_assets::white_pixel, render::TextureFilter::nearest);
    // If the key is already taken, the stored sprite stays and the new texture is released instead
    // of being left without an owner.
    if (!sprites.contains(white_key))
        sprites.insert(white_key, *white_texture);
    else
        ui_renderer.release_texture(white_texture->texture);
    // Cosmetic icons are the icon cache's, once it exists.
    sprites.set_cosmetic_lookup(
        [this](std::string_view key) -> std::optional<render::UiTextureInfo> {
            return inventory_room->cosmetic_icon_texture(key);
        });

    // Waits here for any font still loading. The old set is destroyed by the assignment, and the
    // loop below gives text the new pointers before anything is drawn.
    fonts = font_loads.take();
    for (std::size_t i = 0; i < font_slot_count; ++i) {
        core::record_asset_read(font_files[i].asset_root / font_files[i].font_asset,
                                fonts[i]->ready());
        // text receives a raw pointer while fonts keeps ownership, so a font must not be replaced
        // without setting its slot again.
        text.set_font(i, fonts[i].get());
    }
    // Checked in a second loop so that every font's read is recorded even when an early one fails.
    for (const auto& font : fonts)
        if (!font->ready())
            return fail_start(
                "font initialization failed: " + std::string(font->initialization_error()), true);

    if (config.audio_enabled) {
        audio::OpenAlFrontendAudioConfig sound;
        sound.asset_root = config.retail_asset_root;
        sound.one_shot_voice_count = 128;
        sound.music_volume = static_cast<float>(committed.main.music_volume);
        sound.menu_volume = 1.0F;
        sound.play_menu_music_at_start = false;
        sound.preferred_device = committed.main.audio_device;
        // The order matters: the cue room gives up its sound port before the old audio object is
        // destroyed, and makes a new one only when the new object exists.
        cue_room->release_sound_port();
        audio.reset();
        audio = std::make_unique<audio::OpenAlFrontendAudio>(std::move(sound));
        cue_room->create_sound_port();
        audio_ready = audio->start();
        // Missing sound does not end the start. The cue room is told, and the frontend carries on
        // silent.
        if (audio_ready)
            audio->set_master_volume(static_cast<float>(committed.main.master_volume));
        else
            cue_room->report_audio_failure();
    }

    window_extent = extent;
    navigation = FrontendNavigationModel(shell_limits::navigation_depth);
    // The development effect opens the gameplay debug lab instead of the
    // sign-in; no identity bootstrap is begun then.
    if (config.debug_vfx) {
        // The debug lab takes over the choice of the first screen here, so the other branch must
        // not run as well.
        if (!debug_lab_room->start_on_effect(*config.debug_vfx))
            return fail_start("failed to initialize native frontend navigation", true);
    } else {
        if (!navigation.start(FrontendScreen::Identity))
            return fail_start("failed to initialize native frontend navigation", true);
        identity_room->begin_identity_bootstrap();
    }

    boot_preload_active = true;
    boot_preload_frames = shell_limits::boot_preload_min_frames;
    // Must come before the manifest is built below, because that appends to this list. The cursor
    // goes back to 0 with it, so the warm-up begins at the first screen.
    screen_draw_lists.clear();
    preload_cursor = 0;
    // Building the manifest draws screens, which is why rooms, fonts and navigation are set up by
    // now. The workers only load; the uploads happen later in pump_frontend_preload.
    if (!texture_preloader.start(config.retail_asset_root, frontend_texture_manifest(extent),
                                 texture_quality_tier(), shell_limits::preload_workers))
        return fail_start("failed to start bounded frontend texture preload", true);

    // Set before the launch joins, so a bad address there stops a frontend that is already marked
    // as started.
    started = true;
    // Clears what window events may have left from before, so an old close request does not end
    // the new run.
    quit_requested = false;
    window_minimized = false;
    settings_room->cancel_skipped_close();
    // Cleared before the launch joins, not after, so that the reason for a failed join survives.
    last_error.clear();
    return start_launch_joins();
}

// Only queues requests, so true means that nothing was wrong with them, not that a connection
// exists. A lobby id from the configuration is queued first, and a connect address is handled as
// well if both are given. The Steam launch parameters are read only when neither is present and
// Steam is ready.
bool NativeFrontendModule::Impl::start_launch_joins() {
    if (config.steam_lobby_id)
        steam_room->queue_steam_join(
            platform::SteamJoinTarget{
                platform::SteamJoinTargetKind::lobby, *config.steam_lobby_id, {}, {}},
            "the Steam launch command line");
    if (!config.connect_address) {
        if (!config.steam_lobby_id && steam_room->steam_ready()) {
            if (const std::string line = steam_room->steam_launch_command_line(); !line.empty())
                steam_room->queue_steam_join(platform::parse_steam_join_target(line),
                                             "the Steam launch parameters");
        }
        return true;
    }
    EndpointPassword split = split_endpoint_password(*config.connect_address);
    // A password given on its own wins over one inside the address; an empty one is ignored and
    // leaves the address's password in place.
    if (config.connect_password && !config.connect_password->empty())
        split.password = *config.connect_password;
    // A result of 0 means the address is not a Steam host, and it is then read as a normal server
    // endpoint.
    if (const std::uint64_t steam_id = platform::parse_steam_host_address(split.endpoint)) {
        steam_room->queue_steam_join(
            platform::SteamJoinTarget{
                platform::SteamJoinTargetKind::host, steam_id, {}, std::move(split.password)},
            "the launch command line");
        return true;
    }
    network::ServerEndpoint endpoint;
    std::string error;
    // An address that cannot be read fails the whole start; it is not skipped in favour of the
    // menu.
    if (!network::parse_server_endpoint(split.endpoint, endpoint, error,
                                        shell_limits::default_server_port))
        return fail_start("invalid --connect endpoint: " + error, true);
    ServerConnectRequest request;
    request.identifier = endpoint.identifier();
    request.host = endpoint.host;
    request.port = endpoint.port;
    request.password = std::move(split.password);
    live_room->queue_connect_request(std::move(request));
    return true;
}

}  // namespace quarrion::frontend
