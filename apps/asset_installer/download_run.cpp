/*
 * Runs the download of the game files for two callers: a window with live progress and a cancel
 * query, and a console run that ends in an exit status. Both reach the same download_assets
 * overload, which takes the install lock, checks the destination, fills in the request and starts
 * the transfer. They differ in the stage callback they pass: one writes into a shared
 * ProgressState under its mutex, the other prints percentages to a stream. The callback's return
 * value tells the download whether to go on.
 */
#include "apps/asset_installer/download_run.h"

#include <cstdio>
#include <iostream>
#include <system_error>

#include "apps/asset_installer/installer_options.h"
#include "apps/asset_installer/installer_settings.h"
#include "apps/asset_installer/retail_offer.h"
#include "updater/file_util.h"

namespace quarrion::installer {

namespace fs = std::filesystem;
namespace settings = installer_settings;

// A given address is returned unchanged; the program folder is consulted only when the option is
// absent.
std::string release_manifest_address(const std::optional<std::string>& manifest_url,
                                     const fs::path& program_directory) {
    if (manifest_url) return *manifest_url;
    return assets::default_release_manifest_url(program_directory);
}

// For example, 1572864 bytes give "1.5 MB". The buffer has room for the largest 64-bit count,
// which needs 14 digits before the point.
std::string megabytes(std::uint64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

// The returned callback owns the cancel query but keeps only a bare pointer to the state, which
// must therefore outlive it.
assets::RetailStageCallback window_stage_callback(ProgressState* state,
                                                  std::function<bool()> cancel_query) {
    return [state, cancel_query = std::move(cancel_query)](
               assets::RetailStage stage, std::uint64_t done, std::uint64_t total) {
        // 50 of 200 bytes gives 0.25. A total of zero gives -1.0, which avoids the division and
        // marks the share as unknown.
        const double share =
            total != 0 ? static_cast<double>(done) / static_cast<double>(total) : -1.0;
        if (state != nullptr) {
            // Title, detail and fraction change under one lock, so a reader that takes it never
            // sees a mix of two stages. The lock ends with this block, before the cancel query
            // runs, so the query may take the same mutex.
            const std::lock_guard lock(state->mutex);
            switch (stage) {
                case assets::RetailStage::download:
                    state->title = "Downloading the game files";
                    state->detail = megabytes(done) + " of " + megabytes(total);
                    state->fraction = share;
                    break;
                case assets::RetailStage::check:
                    state->title = "Checking the download";
                    state->detail = "Size and SHA-256";
                    // This stage ignores done and total and shows no measured share.
                    state->fraction = -1.0;
                    break;
                case assets::RetailStage::unpack:
                    state->title = "Unpacking the game files";
                    state->detail = megabytes(done) + " of " + megabytes(total);
                    state->fraction = share;
                    break;
                case assets::RetailStage::install:
                    state->title = "Importing the game files";
                    state->detail = "Verifying every file";
                    state->fraction = share;
                    break;
            }
        }
        // An empty query counts as no cancel request, so the download goes on.
        return !(cancel_query && cancel_query());
    };
}

assets::RetailStageCallback console_stage_callback(std::ostream& out) {
    // last lives in the closure and is changed by each printed line, hence mutable. The stream is
    // held by reference and must outlive the callback.
    return [&out, last = -1](assets::RetailStage stage, std::uint64_t done,
                             std::uint64_t total) mutable {
        if (stage != assets::RetailStage::download) return true;
        const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
        // Compares tens, not percentages: after 20 was printed, 25 is skipped (2 against 2) and 31
        // is printed as "download 31%" (3 against 2).
        if (percent / 10 != last / 10) {
            last = percent;
            out << "download " << percent << "%\n" << std::flush;
        }
        return true;
    };
}

assets::RetailInstallResult download_assets(const updater::ComponentRelease& release,
                                            const Context& context,
                                            const assets::RetailTransport& transport,
                                            const assets::RetailStageCallback& stage_callback) {
    // Held until this function returns, so it covers the destination check as well as the whole
    // installation.
    const InstallLock lock(context);
    if (lock.held_elsewhere()) return {assets::RetailInstallOutcome::failed, lock.busy_message()};
    if (std::string refused = check_destination(context); !refused.empty())
        return {assets::RetailInstallOutcome::failed, std::move(refused)};
    assets::RetailInstallRequest request;
    request.release = release;
    request.manifest = context.manifest;
    request.destination = context.destination;
    request.cache_directory = download_cache(context);
    request.program_directory = context.program_directory;
    return assets::download_and_install_retail_assets(request, transport, stage_callback);
}

// Adapts the window's state and cancel query to the overload above; the const transport and the
// callback in the last two arguments select it.
assets::RetailInstallResult download_assets(const updater::ComponentRelease& release,
                                            const Context& context, ProgressState* state,
                                            const std::function<bool()>& cancel_query) {
    const assets::RetailTransport transport = assets::curl_retail_transport(
        std::chrono::milliseconds(settings::download_connect_timeout_ms));
    return download_assets(release, context, transport, window_stage_callback(state, cancel_query));
}

int run_headless_download(const Context& context, const std::string& manifest_address,
                          const std::optional<fs::path>& report) {
    // Sends the same message to the error stream and the report, then hands back the status so
    // that a caller can return it in one statement.
    const auto fail = [&](const std::string& message, int status) {
        std::cerr << settings::program_name << ": " << message << '\n';
        write_report(report, message);
        return status;
    };
    const assets::RetailOffer offer = assets::fetch_retail_offer(
        assets::curl_retail_transport(
            std::chrono::milliseconds(settings::download_connect_timeout_ms)),
        manifest_address);
    // Reachability is tested first: an unreached manifest is reported as offline, a reached one
    // without a release as unavailable. Past both tests offer.release holds a value.
    if (!offer.reached) return fail(assets::download_offline_message(offer.error), 1);
    if (!offer.release) return fail(assets::download_unavailable_message(offer.error), 1);

    const assets::RetailInstallResult result =
        download_assets(*offer.release, context,
                        assets::curl_retail_transport(
                            std::chrono::milliseconds(settings::download_connect_timeout_ms)),
                        console_stage_callback(std::cout));
    if (result.outcome == assets::RetailInstallOutcome::completed) {
        write_report(report, "ok");
        return 0;
    }
    // A cancelled outcome becomes 2 and any other unfinished one 1.
    return fail(result.message, result.outcome == assets::RetailInstallOutcome::cancelled ? 2 : 1);
}

}  // namespace quarrion::installer
