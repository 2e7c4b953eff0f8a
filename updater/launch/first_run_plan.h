#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "updater/launch/launch_target.h"

// Two small decision tables: what the installer's first-run window offers,
// and which program a launcher started in place of the retail game runs.
// Pure functions on plain values.
namespace quarrion::updater {

enum class FirstRunAction : std::uint32_t {
    use_found_folder = 0,
    choose_folder = 1,
    download = 2,
    open_download_page = 3,
};

struct FirstRunInputs {
    bool found_installation = false;
    bool import_failed = false;    // the found copy failed, or an import in this run failed
    bool download_failed = false;  // a download in this run ended without installing
    bool package_available = false;
    bool manifest_reached = false;
};

enum class DownloadNotice : std::uint32_t { none = 0, unavailable = 1, offline = 2 };

struct FirstRunScreen {
    std::vector<FirstRunAction> actions;  // buttons in display order, no duplicates
    FirstRunAction default_action = FirstRunAction::choose_folder;  // always one of actions
    DownloadNotice download_notice = DownloadNotice::none;
    bool retry_download = false;
};

FirstRunScreen plan_first_run(const FirstRunInputs& inputs);

struct LaunchChoiceInputs {
    bool original_available = false;
    std::optional<LaunchTarget> remembered;
    bool choose_requested = false;
    bool reset_requested = false;
};

enum class LaunchDecision : std::uint32_t { launch_client = 0, launch_original = 1, ask = 2 };

LaunchDecision decide_launch(const LaunchChoiceInputs& inputs);

// The launcher's record of its registration with the Steam client; only the
// fields the launch decision reads.
struct RegistrationEntry {
    std::uint32_t app_id = 0;
    bool has_previous_options = false;
    std::string previous_options;
};

struct RegistrationState {
    std::vector<RegistrationEntry> entries;
};

// The player's own launch options for the app, trimmed, never the launcher's
// own; empty when no entry qualifies.
std::string previous_launch_options(const RegistrationState& state, std::uint32_t app_id);

}  // namespace quarrion::updater
