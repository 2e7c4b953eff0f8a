/*
 * Drives the first start from search to installed files. One background pass looks for a local
 * installation and fetches the download offer; their results become the facts from which each
 * round plans a screen, asks the player and carries out the chosen action. A failed attempt
 * changes the facts and the last error, so the next screen can offer a retry and say what went
 * wrong. The loop ends only through a return: after success, after a cancel, or when the choice
 * box cannot be shown.
 */
#include "apps/asset_installer/first_run_flow.h"

#include <SDL.h>

#include <iostream>

#include "apps/asset_installer/choice_box.h"
#include "apps/asset_installer/download_run.h"
#include "apps/asset_installer/folder_picker.h"
#include "apps/asset_installer/installer_options.h"
#include "apps/asset_installer/installer_settings.h"
#include "apps/asset_installer/message_box.h"
#include "apps/asset_installer/progress_window.h"
#include "apps/asset_installer/retail_offer.h"
#include "assets/installer_launch.h"
#include "assets/retail_detection.h"
#include "assets/steam_roots.h"
#include "updater/launch/first_run_plan.h"

namespace quarrion::installer {

namespace fs = std::filesystem;
namespace settings = installer_settings;

int run_choice_flow(SDL_Window* window, const Context& context, const std::string& manifest_address,
                    const std::optional<fs::path>& report) {
    ProgressState progress;
    assets::DetectedAssetSource detection;
    assets::RetailOffer offer;
    std::string last_error;

    progress.cancellable = false;
    set_progress(progress, "Looking for Harrowdeep",
                 "Steam libraries and the Quarrion download server", -1.0);
    // The work fills detection and offer by reference and the code below reads both without a
    // lock, so it has to be finished when run_with_progress returns.
    run_with_progress(window, progress, [&] {
        detection = assets::detect_asset_source(*context.manifest,
                                                assets::current_steam_search_environment());
        offer = assets::fetch_retail_offer(assets::curl_retail_transport(std::chrono::milliseconds(
                                               settings::search_connect_timeout_ms)),
                                           manifest_address);
    });

    // Search results enter the plan only as these flags. The offer and detection are not fetched
    // again in the loop; later rounds change just the two failure flags.
    updater::FirstRunInputs facts;
    facts.found_installation = detection.game_directory.has_value();
    facts.package_available = offer.reached && offer.release.has_value();
    facts.manifest_reached = offer.reached;
    // A folder was found but gave no usable source. This counts as a failed import before the
    // player has chosen anything, so the first box already shows the reason.
    if (detection.game_directory && !detection.source) {
        facts.import_failed = true;
        last_error = assets::explain_asset_install_error(detection.error, facts.package_available);
    }

    for (;;) {
        // Planned afresh each round because an attempt may have changed the facts. The same screen
        // decodes the answer, as button ids are positions in its action list.
        const updater::FirstRunScreen screen = updater::plan_first_run(facts);
        const ChoiceAnswer answer = ask_choice(window, screen, offer, detection, last_error);
        if (!answer.error.empty()) {
            std::cerr << settings::program_name << ": " << answer.error << '\n';
            write_report(report, answer.error);
            return 1;
        }
        // The report prefers the last failure to the plain cancel text, since that says why the
        // player gave up; the status is 2 either way.
        if (!answer.action) {
            write_report(report, last_error.empty() ? "the import was cancelled" : last_error);
            return 2;
        }

        // attempted false returns to the choice without touching the report. With attempted true,
        // succeeded decides between the failure path and the end of the run.
        bool attempted = true;
        bool succeeded = false;
        std::string message;
        switch (*answer.action) {
            case updater::FirstRunAction::open_download_page: {
                const std::string url(settings::download_page_url);
                SDL_OpenURL(url.c_str());
                // Opening the page installs nothing, so the choice is shown again and any earlier
                // error stays in its text.
                attempted = false;
                break;
            }
            case updater::FirstRunAction::choose_folder: {
                bool cancelled = false;
                std::string error;
                const std::optional<fs::path> folder =
                    choose_source_folder(window, cancelled, error);
                if (cancelled) {
                    attempted = false;
                    break;
                }
                // No folder and no cancel means the dialog itself failed. The next box shows the
                // reason, but import_failed stays unset because no import was tried.
                if (!folder) {
                    last_error = "The folder picker could not be opened: " + error;
                    attempted = false;
                    break;
                }
                progress.cancellable = false;
                set_progress(progress, "Importing the game files", "Checking the selected folder",
                             -1.0);
                // Starts as failure, so only a status of 0 written by the import counts as
                // success.
                int status = 1;
                run_with_progress(window, progress, [&] {
                    status = import_folder(*folder, context, facts.package_available, &progress,
                                           message);
                });
                succeeded = status == 0;
                if (!succeeded) facts.import_failed = true;
                break;
            }
            case updater::FirstRunAction::use_found_folder: {
                if (!detection.game_directory) break;  // a failed attempt with an empty message
                progress.cancellable = false;
                set_progress(progress, "Importing the game files", "Checking the found folder",
                             -1.0);
                int status = 1;
                run_with_progress(window, progress, [&] {
                    status = import_folder(*detection.game_directory, context,
                                           facts.package_available, &progress, message);
                });
                succeeded = status == 0;
                if (!succeeded) facts.import_failed = true;
                break;
            }
            case updater::FirstRunAction::download: {
                // Without a release there is nothing to pass on, and leaving here counts as a
                // failed attempt with an empty message.
                if (!offer.release) break;
                set_progress(progress, "Downloading the game files", "Connecting...", -1.0);
                // The download is the one action that polls cancel_requested, so only it makes the
                // progress cancellable; the flag is cleared again once the transfer returns.
                progress.cancellable = true;
                assets::RetailInstallResult result{assets::RetailInstallOutcome::failed, {}};
                run_with_progress(window, progress, [&] {
                    result = download_assets(*offer.release, context, &progress, [&progress] {
                        return progress.cancel_requested.load();
                    });
                });
                progress.cancellable = false;
                succeeded = result.outcome == assets::RetailInstallOutcome::completed;
                message = result.message;
                // A cancelled download also lands here: it returns the player to the choice as a
                // failed download and does not end the run.
                if (!succeeded) facts.download_failed = true;
                break;
            }
        }
        if (!attempted) continue;
        if (!succeeded) {
            // Replaces the earlier error even when the new message is empty, in which case the
            // next box has no error paragraph.
            last_error = message;
            write_report(report, message);
            SDL_SetWindowTitle(window, "Quarrion asset installer");
            continue;
        }
        // Written before the closing box, so the report already says "ok" while that box waits for
        // the player.
        write_report(report, "ok");
        SDL_SetWindowTitle(window, "Quarrion assets are ready");
        show_simple_message_box(
            SDL_MESSAGEBOX_INFORMATION, "Game files installed",
            "The original game files were verified and installed. Quarrion will now continue.",
            window);
        return 0;
    }
}

}  // namespace quarrion::installer
