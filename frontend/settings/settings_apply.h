#pragma once
// The decisions the frontend takes when it opens the settings menu and
// applies settings, as pure functions of what the window and the renderer
// report; the frontend carries them out.
#include <span>
#include <string>
#include <vector>

#include "frontend/settings/settings_menu_types.h"
#include "platform/window_port.h"
#include "render/ui_types.h"
#include "settings/client_settings.h"

namespace quarrion::frontend {

// Whether the window already shows the settings' display mode, so that no
// display mode change is needed: the same fullscreen state; when fullscreen,
// the same kind, and a borderless window needs no size check; otherwise the
// logical size equals the resolution.
bool display_mode_current(const settings::ClientSettings& settings, bool is_fullscreen,
                          platform::FullscreenKind kind, platform::WindowExtent logical_extent);

// The fullscreen kind the settings ask for.
platform::FullscreenKind fullscreen_kind_of(const settings::ClientSettings& settings);

// Whether a commit or a kept resolution shows the restart notice: a restart
// is required, or the antialiasing changed and the renderer waits for a
// restart to change its multisampling.
bool restart_notice_needed(bool restart_required, const settings::ClientSettings& before,
                           const settings::ClientSettings& after, bool multisample_restart_pending);

// What the frontend knows when it builds a settings menu.
struct SettingsMenuSources {
    SettingsMenuContext context = SettingsMenuContext::main_menu;
    render::GraphicsBackend active_backend = render::GraphicsBackend::automatic;
    bool favorite_available = false;
    bool favorite_initial = false;
    std::string server_text;                        // "LITERAL|" and the name, or empty
    std::vector<SettingsLanguageOption> languages;  // the catalogue's
    std::span<const platform::DisplayMode> display_modes;
    settings::Resolution current;                   // offered when there are no modes
    std::vector<render::GraphicsBackend> backends;  // supported_graphics_backends()
};

// The menu's environment: both optional graphics rows shown, antialiasing
// live on the Vulkan, OpenGL and Metal backends, English alone when the
// catalogue has no languages, the display modes' sizes each once (or the
// current size), and the backends as graphics APIs (unknown ones as auto).
SettingsMenuEnvironment settings_menu_environment(SettingsMenuSources sources);

// The backend to start the renderer on for a stored API: the API itself when
// this build can run it, else automatic with one diagnostic line (the settings
// file is left as it is).
render::GraphicsBackend startup_graphics_backend(
    settings::GraphicsApi stored, std::span<const render::GraphicsBackend> supported);

}  // namespace quarrion::frontend
