#include "apps/asset_installer/installer_context.h"

#include <system_error>
#include <utility>

#include "assets/asset_install.h"
#include "assets/installer_launch.h"
#include "assets/retail_detection.h"
#include "updater/file_util.h"

namespace quarrion::installer {

namespace fs = std::filesystem;

void set_progress(ProgressState& state, std::string title, std::string detail, double fraction) {
    const std::lock_guard lock(state.mutex);
    state.title = std::move(title);
    state.detail = std::move(detail);
    state.fraction = fraction;
}

std::string check_destination(const fs::path& destination, const assets::AssetManifest& manifest) {
    std::error_code ec;
    const fs::file_status status = fs::status(destination, ec);
    if (ec || !fs::exists(status)) return {};
    // The install moves whatever stands at the destination aside and deletes
    // it, so a file named there by mistake would be lost.
    if (!fs::is_directory(status))
        return "The destination " + updater::path_to_utf8(destination) +
               " is not a folder, so nothing was moved.\n\n"
               "Choose an empty folder or the Quarrion asset folder as the destination.";
    fs::directory_iterator entries(destination, ec);
    if (ec || entries == fs::directory_iterator()) return {};
    for (const assets::AssetManifestEntry& entry : manifest.files) {
        std::error_code exists_ec;
        if (fs::exists(fs::symlink_status(destination / entry.path, exists_ec))) return {};
    }
    if (manifest.files.empty()) return {};
    return "The destination folder " + updater::path_to_utf8(destination) +
           " already holds other files and none of the game files, so nothing was moved.\n\n"
           "Choose an empty folder or the Quarrion asset folder as the destination.";
}

int import_folder(const fs::path& folder, const Context& context, bool download_offered,
                  ProgressState* state, std::string& message) {
    const assets::AssetManifest& manifest = *context.manifest;
    std::string error;
    const std::optional<fs::path> source = assets::find_asset_source(folder, manifest, error);
    if (!source) {
        message = assets::explain_asset_install_error(error, download_offered);
        return 1;
    }
    if (std::string refused = check_destination(context.destination, manifest); !refused.empty()) {
        message = std::move(refused);
        return 1;
    }
    const auto progress = [state](const assets::AssetInstallProgress& report) {
        if (state == nullptr) return;
        const std::lock_guard lock(state->mutex);
        state->title = "Importing the game files";
        state->detail = std::to_string(report.files_done) + " of " +
                        std::to_string(report.files_total) + " files verified and copied";
        state->fraction = report.bytes_total == 0 ? 1.0
                                                  : static_cast<double>(report.bytes_done) /
                                                        static_cast<double>(report.bytes_total);
    };
    const assets::AssetInstallResult installed =
        assets::install_asset_tree_atomic(*source, context.destination, manifest, progress);
    if (!installed.ok) {
        message = assets::explain_asset_install_error(installed.error, download_offered);
        return 1;
    }
    const assets::NativeSteamRuntimeImport runtime =
        assets::import_native_steam_runtime(*source, context.program_directory);
    if (!runtime.error.empty()) {
        message = assets::explain_asset_install_error(runtime.error, download_offered);
        return 1;
    }
    message.clear();
    return 0;
}

}  // namespace quarrion::installer
