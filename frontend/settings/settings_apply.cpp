/*
 * Compares settings with the reported display state, builds the settings menu's environment and
 * picks the backend to start on. The functions work from their arguments and keep no state; the
 * one outside effect is the diagnostic in startup_graphics_backend. GraphicsApi and
 * GraphicsBackend are cast into each other by number, so their values must stay matched.
 */
#include "frontend/settings/settings_apply.h"

#include <algorithm>

#include "core/diagnostic.h"

namespace quarrion::frontend {

// The fullscreen_mode flag chooses between the two fullscreen kinds; whether the window is
// fullscreen at all is main.fullscreen.
platform::FullscreenKind fullscreen_kind_of(const settings::ClientSettings& settings) {
    return settings.graphics.fullscreen_mode ? platform::FullscreenKind::borderless
                                             : platform::FullscreenKind::exclusive;
}

bool display_mode_current(const settings::ClientSettings& settings, bool is_fullscreen,
                          platform::FullscreenKind kind, platform::WindowExtent logical_extent) {
    if (is_fullscreen != settings.main.fullscreen) return false;
    if (is_fullscreen) {
        if (kind != fullscreen_kind_of(settings)) return false;
        if (kind == platform::FullscreenKind::borderless) return true;
    }
    // Reached by a plain window and by exclusive fullscreen; both must match in width and height.
    const settings::Resolution& wanted = settings.graphics.resolution;
    return logical_extent.width == wanted.width && logical_extent.height == wanted.height;
}

bool restart_notice_needed(bool restart_required, const settings::ClientSettings& before,
                           const settings::ClientSettings& after,
                           bool multisample_restart_pending) {
    // The pending flag alone is not enough, so a restart still pending from an earlier change does
    // not bring the notice back at each commit.
    return restart_required || (before.graphics.antialiasing != after.graphics.antialiasing &&
                                multisample_restart_pending);
}

SettingsMenuEnvironment settings_menu_environment(SettingsMenuSources sources) {
    SettingsMenuEnvironment env;
    env.context = sources.context;
    env.show_antialiasing = true;
    env.show_shader_quality = true;
    env.antialiasing_live = sources.active_backend == render::GraphicsBackend::vulkan ||
                            sources.active_backend == render::GraphicsBackend::opengl ||
                            sources.active_backend == render::GraphicsBackend::metal;
    env.favorite_available = sources.favorite_available;
    env.favorite_initial = sources.favorite_initial;
    env.server_text = std::move(sources.server_text);
    env.languages = std::move(sources.languages);
    if (env.languages.empty()) env.languages.push_back({"en", "English"});
    for (const platform::DisplayMode& mode : sources.display_modes) {
        const settings::Resolution size{mode.width, mode.height};
        // Keeps the first of each size in the order reported, so 1920x1080 listed twice gives one
        // entry.
        if (std::find(env.resolutions.begin(), env.resolutions.end(), size) ==
            env.resolutions.end())
            env.resolutions.push_back(size);
    }
    // Like the languages, the list is never left empty, so the menu has a choice to show.
    if (env.resolutions.empty()) env.resolutions.push_back(sources.current);
    for (render::GraphicsBackend backend : sources.backends) {
        const auto value = static_cast<std::uint8_t>(backend);
        // Each backend gives one entry in the same order, with no merging; a value outside 1 to 5
        // becomes automatic.
        env.graphics_apis.push_back(value >= 1 && value <= 5
                                        ? static_cast<settings::GraphicsApi>(value)
                                        : settings::GraphicsApi::automatic);
    }
    return env;
}

render::GraphicsBackend startup_graphics_backend(
    settings::GraphicsApi stored, std::span<const render::GraphicsBackend> supported) {
    const auto wanted = static_cast<render::GraphicsBackend>(stored);
    // Only a listed backend is returned as stored.
    if (std::find(supported.begin(), supported.end(), wanted) != supported.end()) return wanted;
    core::diagnostic("settings", "the stored graphics API '" +
                                     std::string(render::graphics_backend_name(wanted)) +
                                     "' cannot run in this build; starting on automatic");
    return render::GraphicsBackend::automatic;
}

}  // namespace quarrion::frontend
