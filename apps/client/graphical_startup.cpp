#include "apps/client/graphical_startup.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "apps/client/build_info.h"
#include "apps/client/client_output.h"
#include "assets/asset_destinations.h"
#include "assets/asset_install.h"
#include "assets/asset_manifest.h"
#include "assets/installer_launch.h"
#include "core/application.h"
#include "core/command_line.h"
#include "core/environment_lock.h"
#include "core/leak_check.h"
#include "core/resource_paths.h"
#include "core/runtime_module.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module.h"
#include "platform/sdl_window_module.h"
#include "settings/shader_quality.h"

namespace quarrion::client {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view manifest_file_name = "asset-manifest.json";
constexpr std::string_view installer_file_name = "QuarrionAssetInstaller";

int fail(std::string_view message) {
    write_error_line(message);
    return exit_failure;
}

// The outcome of the asset step: ready (a root), cancelled, or failed (an
// error text).
struct AssetReadiness {
    std::optional<fs::path> asset_root;
    std::string error;
    bool cancelled = false;
};

bool is_regular_file_quietly(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::is_regular_file(status);
}

bool is_directory_quietly(const fs::path& path) {
    std::error_code ec;
    const bool directory = fs::is_directory(path, ec);
    return !ec && directory;
}

bool passes_quick_verification(const fs::path& root, const assets::AssetManifest& manifest,
                               std::string* error = nullptr) {
    const assets::AssetVerificationResult verified =
        assets::verify_asset_tree(root, manifest, assets::AssetVerificationDepth::quick);
    if (!verified.ok && error != nullptr) *error = verified.error;
    return verified.ok;
}

// Makes sure a verified retail tree exists, starting the installer once when
// neither place holds one.
AssetReadiness prepare_assets(const fs::path& program_folder, const fs::path& manifest_path) {
    AssetReadiness readiness;
    if (!is_regular_file_quietly(manifest_path)) {
        readiness.error = "the asset verification manifest is missing beside the client";
        return readiness;
    }
    assets::AssetManifestLoadResult loaded = assets::load_asset_manifest(manifest_path);
    if (!loaded.manifest) {
        readiness.error = std::move(loaded.error);
        return readiness;
    }
    const assets::AssetManifest& manifest = *loaded.manifest;

    const assets::AssetRootLocations locations = assets::asset_root_locations(program_folder);
    if (passes_quick_verification(locations.packaged, manifest)) {
        readiness.asset_root = locations.packaged;
        return readiness;
    }
    if (locations.user && !locations.user->empty() &&
        passes_quick_verification(*locations.user, manifest)) {
        readiness.asset_root = *locations.user;
        // The packaged client files must show beside a tree in the user
        // folder; a failure only costs those files, so start-up goes on.
        std::string link_error;
        if (!assets::link_packaged_client_assets(locations.user->parent_path(),
                                                 locations.packaged.parent_path(), link_error))
            write_error_line(link_error);
        return readiness;
    }

    std::string destination_error;
    const fs::path destination = assets::choose_asset_destination(program_folder, destination_error)
                                     .value_or(locations.packaged);
    std::string installer_error;
    const assets::AssetInstallerOutcome outcome = assets::run_asset_installer(
        program_folder / installer_file_name, manifest_path, destination, installer_error);
    switch (outcome) {
        case assets::AssetInstallerOutcome::cancelled:
            readiness.cancelled = true;
            break;
        case assets::AssetInstallerOutcome::failed:
            readiness.error = std::move(installer_error);
            break;
        case assets::AssetInstallerOutcome::completed: {
            std::string verification_error;
            if (passes_quick_verification(destination, manifest, &verification_error))
                readiness.asset_root = destination;
            else
                readiness.error =
                    "the asset installer completed but runtime verification failed: " +
                    verification_error;
            break;
        }
    }
    return readiness;
}

platform::SdlWindowConfig client_window_config() {
    platform::SdlWindowConfig config;
    config.title = "Harrowdeep";
    config.width = 800;
    config.height = 600;
    config.max_events_per_tick = 256;
    config.resizable = true;
    config.high_pixel_density = true;
    config.hidden = false;
    config.require_native_handle = true;
    config.minimum_width = 320;
    config.minimum_height = 240;
    config.opengl = true;  // the graphics device renders through OpenGL
    return config;
}

frontend::NativeFrontendConfig client_frontend_config(const core::LaunchOptions& options,
                                                      const fs::path& program_folder,
                                                      const fs::path& asset_root,
                                                      const fs::path& shader_root) {
    frontend::NativeFrontendConfig config =
        frontend::program_folder_config(program_folder, shader_root);
    // Relative roots are taken against the program's folder, never the
    // working folder the client happened to be started in.
    const fs::path packaged_client = program_folder / "assets" / "client";
    config.client_asset_root =
        is_directory_quietly(packaged_client) ? packaged_client : program_folder / "client";
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(asset_root, ec);
    config.retail_asset_root = ec ? asset_root : std::move(canonical);
    config.player_name = "Player";
    config.audio_enabled = true;
    config.graphics_debug = false;
    config.connect_address = options.connect_address;
    config.connect_password = options.server_password;
    config.steam_lobby_id = options.steam_lobby_id;
    config.steam_only_hosting = options.steam_only;
    // A development override: the screen to open once the main menu shows.
    if (std::optional<std::string> screen = core::environment_value("QUARRION_FIXTURE_SCREEN");
        screen && !screen->empty())
        config.fixture_screen = std::move(screen);
    // Another: the gameplay debug lab in place of the sign-in, on an effect.
    if (std::optional<std::string> effect = core::environment_value("QUARRION_DEBUG_VFX");
        effect && !effect->empty())
        config.debug_vfx = std::move(effect);
    return config;
}

// Runs after the frontend: once its graphics device has started and drawn a
// frame, the OpenGL driver it loaded is kept until the process exits, so the
// leak checker still sees the driver's records as held (see
// core/leak_check.h).
class GraphicsDriverKeeper final : public core::RuntimeModule {
public:
    std::string_view name() const override { return "graphics driver keeper"; }
    bool start() override {
        core::keep_graphics_drivers_loaded();
        return true;
    }
    std::int32_t tick(const core::TickContext&) override {
        if (!ticked_) core::keep_graphics_drivers_loaded();
        ticked_ = true;
        return 0;
    }
    void stop() override {}

private:
    bool ticked_ = false;
};

}  // namespace

int run_graphical(const core::LaunchOptions& options, core::Application& application) {
    // Everything start-up needs lives in this block and is gone before the
    // run; the application keeps the modules, this function two plain
    // pointers for the final messages.
    platform::SdlWindowModule* window = nullptr;
    frontend::NativeFrontendModule* frontend = nullptr;
    {
        std::string path_error;
        const std::optional<fs::path> executable = core::current_executable_path(path_error);
        if (!executable) return fail(path_error);
        const fs::path program_folder = executable->parent_path();

        const AssetReadiness readiness =
            prepare_assets(program_folder, program_folder / manifest_file_name);
        if (readiness.cancelled) return exit_ok;
        if (!readiness.asset_root) return fail(readiness.error);

        const core::ResourceDiscoveryResult discovered =
            core::discover_resource_paths({*executable, *readiness.asset_root, fs::path()});
        if (!discovered.paths) return fail(discovered.error);

        auto window_module = std::make_unique<platform::SdlWindowModule>(client_window_config());
        platform::SdlWindowModule* window_ptr = window_module.get();
        std::unique_ptr<core::RuntimeModule> registered = std::move(window_module);
        if (!application.add_module(std::move(registered)))
            return fail("failed to register SDL window runtime");

        frontend::NativeFrontendConfig config = client_frontend_config(
            options, program_folder, *readiness.asset_root, discovered.paths->shader_root);
        if (options.shader_quality) {
            const std::optional<settings::ShaderQuality> tier =
                settings::parse_shader_quality(*options.shader_quality);
            if (!tier)
                return fail("unknown --shader-quality '" + *options.shader_quality +
                            "' (compatibility|low|medium|high|ultra)");
            config.shader_quality = *tier;
        }

        auto frontend_module =
            std::make_unique<frontend::NativeFrontendModule>(*window_ptr, std::move(config));
        frontend::NativeFrontendModule* frontend_ptr = frontend_module.get();
        registered = std::move(frontend_module);
        if (!application.add_module(std::move(registered)))
            return fail("failed to register native frontend runtime");
        registered = std::make_unique<GraphicsDriverKeeper>();
        if (!application.add_module(std::move(registered)))
            return fail("failed to register graphics driver keeper");
        window = window_ptr;
        frontend = frontend_ptr;
    }

    const int result = application.run();
    const std::string_view frontend_error = frontend->last_error();
    if (result != 0) {
        std::string message = "graphical runtime failed with code " + std::to_string(result);
        // The frontend's reason comes first; without one, the window's when
        // the window could not open. A window text from any later operation
        // (a cursor that would not load, say) is no reason for this result.
        const std::string_view reason = !frontend_error.empty()  ? frontend_error
                                        : window->start_failed() ? window->last_error()
                                                                 : std::string_view();
        if (!reason.empty()) {
            message += ": ";
            message += reason;
        }
        return fail(message);
    }
    // A window tick that failed ends the run like a close request; it is
    // still a failure of the client.
    if (window->tick_failed()) return fail("window stopped: " + std::string(window->last_error()));
    if (!frontend_error.empty()) return fail("frontend stopped: " + std::string(frontend_error));
    return exit_ok;
}

}  // namespace quarrion::client
