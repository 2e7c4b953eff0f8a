#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "updater/installation/updater_state.h"
#include "updater/manifests/update_manifest.h"

namespace quarrion::updater {

// The two limits of an update check; the program fills them from the
// updater configuration.
struct PlanPolicy {
    std::uint64_t large_update_bytes = 0;  // a package larger than this is a large update
    std::uint32_t max_deferrals = 0;       // a large update put off this often is required
};

enum class UpdateUrgency : std::uint32_t { optional = 0, deferrable = 1, required = 2 };

struct PlannedUpdate {
    ComponentRelease release;
    std::string installed_version;  // empty when not installed
    UpdateUrgency urgency = UpdateUrgency::optional;
    bool large = false;
    std::uint32_t deferrals = 0;
};

struct UpdatePlan {
    std::vector<PlannedUpdate> updates;  // in the manifest's component order
    std::vector<std::string> notes;      // components left out, with the reason
};

// Planning only reads; it downloads, applies and records nothing.
UpdatePlan plan_updates(const UpdateManifest& manifest, const InstalledVersions& installed,
                        const UpdaterState& state, const PlanPolicy& policy);
std::vector<PlannedUpdate> plan_install(const UpdateManifest& manifest,
                                        const InstalledVersions& installed,
                                        const std::vector<std::string>& names);
// Drops the declined entries that are not required; order is kept.
std::vector<PlannedUpdate> without_declined(std::vector<PlannedUpdate> plan,
                                            const std::vector<std::string>& declined);
// A required update of anything but the server keeps the game from starting.
bool blocks_play(const PlannedUpdate& update);
// "component@version": every new release starts with no deferrals.
std::string deferral_key(const ComponentRelease& release);

}  // namespace quarrion::updater
