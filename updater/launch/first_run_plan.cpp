/*
 * Both decisions are tables over plain values. The first-run screen is chosen by whether a package
 * can be offered, then by whether a copy was found and whether it failed. The launch decision
 * rules out the cases with nothing to choose before it looks at the remembered answer. The last
 * function searches the registration entries for launch options worth reusing. No state is kept
 * between calls.
 */
#include "updater/launch/first_run_plan.h"

#include <string_view>

#include "core/ascii_case.h"

namespace quarrion::updater {

FirstRunScreen plan_first_run(const FirstRunInputs& inputs) {
    using A = FirstRunAction;
    FirstRunScreen screen;
    // A download needs both a package and a reached manifest. With only one of them the screen
    // falls through to the second table, where the download page replaces the download button.
    const bool offered = inputs.package_available && inputs.manifest_reached;
    const bool found = inputs.found_installation;
    const bool failed = inputs.import_failed;
    if (offered) {
        if (!found) {
            screen.actions = {A::download, A::choose_folder};
            screen.default_action = A::download;
        } else if (failed) {
            screen.actions = {A::download, A::choose_folder, A::use_found_folder};
            screen.default_action = A::download;
        } else {
            screen.actions = {A::use_found_folder, A::download, A::choose_folder};
            // After a failed download the found folder stays the first button, but the default
            // remains download, next to the retry flag set below.
            screen.default_action = inputs.download_failed ? A::download : A::use_found_folder;
        }
        screen.download_notice = DownloadNotice::none;
        screen.retry_download = inputs.download_failed;
        return screen;
    }
    if (!found) {
        screen.actions = {A::choose_folder, A::open_download_page};
        screen.default_action = A::choose_folder;
    } else if (failed) {
        screen.actions = {A::choose_folder, A::use_found_folder, A::open_download_page};
        screen.default_action = A::choose_folder;
    } else {
        screen.actions = {A::use_found_folder, A::choose_folder, A::open_download_page};
        screen.default_action = A::use_found_folder;
    }
    screen.download_notice =
        inputs.manifest_reached ? DownloadNotice::unavailable : DownloadNotice::offline;
    screen.retry_download = false;
    return screen;
}

LaunchDecision decide_launch(const LaunchChoiceInputs& inputs) {
    // Without the original game there is nothing to ask, so this comes before even an explicit
    // reset or choose request.
    if (!inputs.original_available) return LaunchDecision::launch_client;
    if (inputs.reset_requested || inputs.choose_requested || !inputs.remembered)
        return LaunchDecision::ask;
    return *inputs.remembered == LaunchTarget::original ? LaunchDecision::launch_original
                                                        : LaunchDecision::launch_client;
}

namespace {

// Tries each start position. The size check and the loop bound keep start + i inside text.
bool contains_folded(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    for (std::size_t start = 0; start + needle.size() <= text.size(); ++start) {
        bool same = true;
        for (std::size_t i = 0; i < needle.size() && same; ++i)
            same = core::ascii_lower(text[start + i]) == core::ascii_lower(needle[i]);
        if (same) return true;
    }
    return false;
}

}  // namespace

std::string previous_launch_options(const RegistrationState& state, std::uint32_t app_id) {
    for (const RegistrationEntry& entry : state.entries) {
        if (entry.app_id != app_id || !entry.has_previous_options) continue;
        std::string_view text = entry.previous_options;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                                 text.back() == '\n'))
            text.remove_suffix(1);
        // Entries with blank options or the launcher's own command are passed over, so a later
        // entry for the same app can still supply the answer.
        if (text.empty()) continue;
        if (contains_folded(text, "QuarrionLauncher")) continue;
        return std::string(text);
    }
    return {};
}

}  // namespace quarrion::updater
